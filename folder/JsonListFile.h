#pragma once

#include <QJsonArray>
#include <QString>
#include <functional>

// A small JSON file holding one list (under `listKey`) and the number of the
// format it was written in, for what must outlive the program until it is
// done: results not stored yet, quizzes not finished yet. It is always read
// whole and replaced whole through SafeFile, so a kill leaves either the old
// list or the new one, and changed under a lock file beside it, so that two
// copies of the program never drop each other's entries. A file written in a
// newer format than `format` is refused and never replaced.
class JsonListFile {
 public:
  JsonListFile(QString filePath, QString listKey, int format);

  // The file named by a hash of `key` in `folderName` of the user's own
  // data location (QStandardPaths), as `<hash>.json`.
  static QString inUserLocation(const QString& folderName, const QString& key);

  const QString& filePath() const { return filePath_; }

  // The list; empty when there is no file. Throws StoreError naming the file
  // when it is there but cannot be read, or was written in a newer format.
  QJsonArray load() const;
  // Under the lock, reads the list again and hands it to `change`; when that
  // returns true, writes the list back (making the file and its folder), or
  // removes the file once the list is empty. Throws StoreError; the file is
  // then as it was.
  void change(const std::function<bool(QJsonArray&)>& change);

 private:
  QString filePath_;
  QString listKey_;
  int format_;
};
