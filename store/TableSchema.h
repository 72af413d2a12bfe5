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

// The one-row table in which a book keeps how its quizzes draw their
// questions (books/BookDraw), as SQLite stores its statement. It lives in
// the file so that a copied or published book keeps it; a file without it
// draws as every book always did.
inline const QString kDrawTableStatement =
    QStringLiteral("CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL)");

// The SQL that creates the `data` table and the layout's indexes.
QStringList createStatements(const TableLayout& layout);

// The SQL that adds `field` as the last column of the `data` table, and
// that creates `index` on it: what a file made with the column and the index
// would hold, so that the schema check takes the file as it takes a new one.
QString addColumnStatement(const FieldDef& field);
QString indexStatement(const IndexDef& index);

// The columns of the `data` table of the file attached as `schema`, in
// physical order, once its schema is found to hold exactly what the program
// creates: the `data` table as createStatements writes it, its single-column
// indexes, SQLite's own sqlite_sequence and statistics tables (sqlite_stat1,
// sqlite_stat4, as ANALYZE creates them), the draw table exactly as
// kDrawTableStatement declares it and the tables of `extraTables`
// (statements as SQLite stores them). A trigger, a view, another table, a
// virtual table or a `data` table declared otherwise would run code or
// behave in ways the program never asked for, so it is refused before
// anything else reads the table. Throws StoreError (naming db.path()):
// NotATable without a `data` table, UnsupportedColumn for a column of a kind
// the store does not know, UnexpectedSchema for anything else.
QList<FieldDef> readFields(const SqliteDb& db, const QStringList& extraTables,
                           const QString& schema = QStringLiteral("main"));

// The column that the index `indexName` of the `data` table orders by.
// Throws StoreError when the table has no such single-column index.
QString indexColumn(const SqliteDb& db, const QString& indexName);

}  // namespace TableSchema
