#include "BookQuizSource.h"

#include "TTable.h"
#include "TableRowCount.h"

BookQuizSource::BookQuizSource(TSession& session, const QString& bookPath, const QString& bookName)
    : book_(session, bookPath, bookName),
      total_(tableRowCount(book_.table().filePath(), session)) {}

bool BookQuizSource::atEnd() { return book_.table().Eof(); }

BookBulk::Row BookQuizSource::current() {
  const TTable& table = book_.table();
  return {table.AsInteger(BookColumn::QuestionID),
          {table.AsString(BookColumn::Question), table.AsString(BookColumn::Correct),
           table.AsString(BookColumn::Mistake1), table.AsString(BookColumn::Mistake2),
           table.AsString(BookColumn::CorrectAnswer)}};
}

void BookQuizSource::moveOn() { book_.table().Next(); }
