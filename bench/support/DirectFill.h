#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <functional>

// Fills a table file made by TableFile::create with many rows at once,
// straight through SQLite in one transaction, so that benchmark data of a
// million rows takes seconds rather than the minutes row-by-row posting would.
// The file keeps the store's layout; only the way the rows get in differs.
namespace DirectFill {

// Runs `insertSql` `rows` times, `bind` setting its parameters for row i.
// Ends the process with a message on any failure.
void fill(const QString& path, const char* insertSql, int rows,
          const std::function<void(sqlite3_stmt*, int)>& bind);

void bindText(sqlite3_stmt* stmt, int index, const QString& text);

}  // namespace DirectFill
