/*
 * Opens the book's table read-only in the book's own folder and copies its records into plain
 * values, so the returned rows do not depend on the table staying open.
 */
#include "BookRows.h"

#include "BookPath.h"
#include "FolderTable.h"
#include "TableLayout.h"

QList<Classroom::BookRow> readBookRows(TSession& session, const QString& bookPath) {
  FolderTable table(session, bookFolder(bookPath), bookTableFileName(bookName(bookPath)),
                    FolderTable::Access::ReadOnly);
  QList<Classroom::BookRow> rows;
  for (; !table->Eof(); table->Next())
    rows.append({table->AsInteger(Col::QuestionID), table->AsString(Col::Question),
                 table->AsString(Col::Correct), table->AsString(Col::Mistake1),
                 table->AsString(Col::Mistake2), table->AsString(Col::CorrectAnswer)});
  return rows;
}
