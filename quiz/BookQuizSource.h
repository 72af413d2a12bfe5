#pragma once

#include <QString>

#include "BookCursor.h"
#include "LocalQuizSource.h"

class TSession;

// The questions of a book file, in QuestionID order, read through a
// read-only cursor that keeps the book open while the source lives; how many
// there are comes from one count query when it opens.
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
  qint64 total_ = 0;
};
