/*
 * Opens a book's table read-only, with the folder from its path and the file from its name.
 */
#include "BookCursor.h"

#include "BookPath.h"

BookCursor::BookCursor(TSession& session, const QString& bookPath, const QString& bookName)
    : opened_(session, bookFolder(bookPath), bookTableFileName(bookName),
              FolderTable::Access::ReadOnly) {}
