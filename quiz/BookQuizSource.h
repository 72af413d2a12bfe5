#pragma once

#include <QString>

#include "BookCursor.h"
#include "LocalQuizSource.h"
#include "SqliteDb.h"
#include "TableConnection.h"

class TSession;

// The questions of a book file, in QuestionID order, read through a
// read-only cursor that keeps the book open while the source lives. The
// book may change while the quiz runs (the editor, another copy of the
// program): the cursor then reads the rows as they are. So how many
// questions the quiz asks is counted as those asked so far and the rows
// from the one shown on, by a count query on a read-only connection of its
// own; the count reads every row from there on, so it runs again only when
// the file has been written since the last count (SQLite's data version),
// and a quiz step on an unchanged book costs the same on any size of book.
class BookQuizSource : public LocalQuizSource {
 public:
  // `bookPath` is the book file's full path, `bookName` its book name.
  // Throws StoreError when the book cannot be opened.
  BookQuizSource(TSession& session, const QString& bookPath, const QString& bookName);

 protected:
  bool atEnd() override;
  BookBulk::Row current() override;
  void moveOn() override;
  qint64 total() const override { return total_; }

 private:
  BookCursor book_;
  TableConnection counter_;
  SqliteStmt rowsFrom_;  // the number of rows from a QuestionID on
  SqliteStmt version_;   // changes when another connection has written the file
  qint64 countedVersion_ = -1;
  qint64 asked_ = 0;  // rows moved past
  qint64 total_ = 0;
};
