#include "BookCursor.h"

#include "BookPath.h"

BookCursor::BookCursor(TSession& session, const QString& bookPath, const QString& bookName)
    : database_(session), table_(database_) {
  database_.setPath(bookFolder(bookPath));
  database_.Open();
  table_.TableName = bookTableFileName(bookName);
  table_.ReadOnly = true;
  table_.Open();
}
