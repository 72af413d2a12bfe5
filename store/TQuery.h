#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TSession;

// Local SQL over the table files of one folder. Table names in the text are
// file names in double quotes ("Krecord.DB"): every quoted name that names a
// table file in the folder (letter case ignored) is made available under that
// name, and the text runs unchanged. The one text parameter `:parBookName` is
// bound, never pasted into the text; it is null until set (null matches no
// row) and kept across Close and Open.
//
// Open copies the rows the text gives into memory and lets go of the files at
// once; the rows are then fetched in pages from that copy. An open query thus
// shows the files as they were when it was opened, and never keeps another
// program from writing to them.
class TQuery {
 public:
  explicit TQuery(TSession& session);
  ~TQuery();
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  // The folder path (with or without a trailing separator).
  QString DatabaseName;
  // The SQL text, lines joined by line breaks.
  QStringList SQL;

  void setParamText(const QString& name, const QString& value);
  void clearParam(const QString& name);

  void Open();  // throws StoreError; runs the text and stands before the first row
  // Fails as Open would when the files or the text cannot be opened (each
  // table file checked, the text prepared), without running the text; for a
  // caller that only needs to know that it could open. Throws StoreError.
  void Check();
  void Close();
  bool Active() const;

  // Runs the text once and hands each row to `each` as SQLite gives it,
  // without the copy Open takes. The text is one statement, so the rows come
  // from one read transaction: the files are read-locked from the first row
  // to the last (a book's answers: well under a second) and let go of as
  // soon as this returns or throws. For reads that consume rows as they come
  // (an analysis summing them); `each` must never wait on the user, as a
  // writer waits meanwhile. The query need not be open and stays as it is.
  // Throws StoreError; an exception from `each` ends the read.
  void forEachRow(const std::function<void(const QList<QVariant>&)>& each);

  QStringList columnNames() const;
  // Reads up to `count` further rows; fewer (possibly none) at the end.
  QList<QList<QVariant>> fetch(int count);
  bool atEnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
