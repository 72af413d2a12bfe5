#include "BookQuizSource.h"

#include "TTable.h"
#include "TableSchema.h"

BookQuizSource::BookQuizSource(TSession& session, const QString& bookPath, const QString& bookName)
    : book_(session, bookPath, bookName),
      counter_(openTableFile(book_.table().filePath(), TableAccess::ReadOnly, session)) {
  // All rows less those before: SQLite counts a whole table from its pages
  // without reading the rows, so the first count, at the first question,
  // costs little on any size of book.
  rowsFrom_ = counter_.db.prepare(
      QStringLiteral(
          "SELECT (SELECT count(*) FROM %1) - (SELECT count(*) FROM %1 WHERE rowid < ?1)")
          .arg(TableSchema::kTableName),
      StoreAction::Read);
  version_ = counter_.db.prepare(QStringLiteral("PRAGMA data_version"), StoreAction::Read);
}

bool BookQuizSource::atEnd() { return book_.table().Eof(); }

BookBulk::Row BookQuizSource::current() {
  const TTable& table = book_.table();
  const BookBulk::Row row{
      table.AsInteger(BookColumn::QuestionID),
      {table.AsString(BookColumn::Question), table.AsString(BookColumn::Correct),
       table.AsString(BookColumn::Mistake1), table.AsString(BookColumn::Mistake2),
       table.AsString(BookColumn::CorrectAnswer)}};
  version_.step(StoreAction::Read);
  const qint64 version = version_.columnInt64(0);
  version_.reset();
  // Unchanged, the rows from here on are those of the last count less the
  // ones moved past, and the total stays.
  if (version != countedVersion_) {
    rowsFrom_.bind(1, row.id);
    rowsFrom_.step(StoreAction::Read);
    const qint64 fromHere = rowsFrom_.columnInt64(0);
    rowsFrom_.reset();  // holds no read lock that would keep the editor from saving
    total_ = asked_ + fromHere;
    countedVersion_ = version;
  }
  return row;
}

void BookQuizSource::moveOn() {
  book_.table().Next();
  ++asked_;
}
