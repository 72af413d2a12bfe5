#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "TableLayout.h"

class SqliteDb;

// How a layout is written into a table file's schema and read back from it.
// The table is named `data`; each column's kind and capacity is its declared
// type, so a file describes itself.
namespace TableSchema {

inline const QString kTableName = QStringLiteral("data");

// The SQL that creates the `data` table and the layout's indexes.
QStringList createStatements(const TableLayout& layout);

// The columns of the file's `data` table in physical order. Throws
// StoreError (naming db.path()) when there is no such table or a column has
// a kind the store does not know.
QList<FieldDef> readFields(const SqliteDb& db);

// The column that the index `indexName` of the `data` table orders by.
// Throws StoreError when the table has no such single-column index.
QString indexColumn(const SqliteDb& db, const QString& indexName);

}  // namespace TableSchema
