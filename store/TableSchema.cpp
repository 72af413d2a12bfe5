#include "TableSchema.h"

#include <QRegularExpression>
#include <algorithm>

#include "SqliteDb.h"

namespace TableSchema {
namespace {

// Text columns are declared "TEXT(n)": the word TEXT gives them SQLite's text
// affinity, so an answer such as "007" is never turned into the number 7.
const QRegularExpression kTextType(QStringLiteral(R"(^\s*TEXT\s*\(\s*(\d+)\s*\)\s*$)"),
                                   QRegularExpression::CaseInsensitiveOption);

QString declaredType(const FieldDef& field) {
  switch (field.kind) {
    case FieldKind::AutoInc:
      return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldKind::Integer:
      return QStringLiteral("LONG");
    case FieldKind::Text:
      return QStringLiteral("TEXT(%1)").arg(field.capacity);
    case FieldKind::Float:
      return QStringLiteral("NUMBER");
    case FieldKind::DateTime:
      return QStringLiteral("TIMESTAMP");
  }
  return {};
}

[[noreturn]] void refuse(const SqliteDb& db, StoreCause cause, const QString& detail = {}) {
  throwStoreError(db.path(), StoreAction::Open, cause, detail);
}

FieldDef fieldOf(const SqliteDb& db, const QString& name, const QString& type, bool primaryKey,
                 bool autoIncrement) {
  const QString upper = type.trimmed().toUpper();
  if (upper == QLatin1String("INTEGER") && primaryKey && autoIncrement)
    return {name, FieldKind::AutoInc, 0};
  if (upper == QLatin1String("LONG") || upper == QLatin1String("INTEGER"))
    return {name, FieldKind::Integer, 0};
  if (upper == QLatin1String("NUMBER")) return {name, FieldKind::Float, 0};
  if (upper == QLatin1String("TIMESTAMP")) return {name, FieldKind::DateTime, 0};
  if (const auto match = kTextType.match(type); match.hasMatch()) {
    bool ok = false;
    const int capacity = match.captured(1).toInt(&ok);
    if (ok && capacity > 0) return {name, FieldKind::Text, capacity};
  }
  refuse(db, StoreCause::UnsupportedColumn,
         QStringLiteral("列 %1 の型 \"%2\" には対応していません").arg(name, type));
}

bool isRowidName(const QString& name) {
  for (const char* reserved : {"rowid", "_rowid_", "oid"})
    if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QStringList createStatements(const TableLayout& layout) {
  QStringList columns;
  for (const FieldDef& field : layout.fields)
    columns << quoteIdentifier(field.name) + QLatin1Char(' ') + declaredType(field);
  QStringList statements{QStringLiteral("CREATE TABLE %1 (%2)")
                             .arg(quoteIdentifier(kTableName), columns.join(QStringLiteral(", ")))};
  for (const IndexDef& index : layout.indexes)
    statements << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                      .arg(quoteIdentifier(index.name), quoteIdentifier(kTableName),
                           quoteIdentifier(index.column));
  return statements;
}

QList<FieldDef> readFields(const SqliteDb& db) {
  SqliteStmt schema = db.prepare(
      QStringLiteral(
          "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
      StoreAction::Open);
  schema.bind(1, kTableName);
  if (!schema.step(StoreAction::Open))
    refuse(db, StoreCause::NotATable,
           QStringLiteral("テーブルの本体 (%1) がありません").arg(kTableName));
  const QString sql = schema.columnText(0);
  schema.reset();
  // Rows are addressed by rowid; a table without one is not ours.
  // Compiled once: every table open reads its schema.
  static const QRegularExpression kWithoutRowid(QStringLiteral(R"(\bWITHOUT\s+ROWID\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kAutoIncrement(QStringLiteral(R"(\bAUTOINCREMENT\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
  if (sql.contains(kWithoutRowid)) refuse(db, StoreCause::NotATable);
  const bool autoIncrement = sql.contains(kAutoIncrement);

  struct Column {
    QString name, type;
    bool primaryKey;
  };
  QList<Column> columns;
  SqliteStmt info = db.prepare(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"),
                               StoreAction::Open);
  info.bind(1, kTableName);
  while (info.step(StoreAction::Open))
    columns.append({info.columnText(0), info.columnText(1), info.columnInt64(2) > 0});
  info.reset();

  const auto keyColumns = std::count_if(columns.cbegin(), columns.cend(),
                                        [](const Column& column) { return column.primaryKey; });
  QList<FieldDef> fields;
  for (const Column& column : columns) {
    if (isRowidName(column.name))
      refuse(db, StoreCause::UnsupportedColumn,
             QStringLiteral("列名 %1 には対応していません").arg(column.name));
    fields << fieldOf(db, column.name, column.type, column.primaryKey && keyColumns == 1,
                      autoIncrement);
  }
  return fields;
}

QString indexColumn(const SqliteDb& db, const QString& indexName) {
  SqliteStmt find = db.prepare(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' "
                                              "AND name = ?1 COLLATE NOCASE "
                                              "AND tbl_name = ?2 COLLATE NOCASE"),
                               StoreAction::Open);
  find.bind(1, indexName);
  find.bind(2, kTableName);
  if (!find.step(StoreAction::Open))
    refuse(db, StoreCause::MissingIndex, QStringLiteral("索引 %1 がありません").arg(indexName));
  const QString storedName = find.columnText(0);
  find.reset();

  SqliteStmt columns = db.prepare(
      QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"), StoreAction::Open);
  columns.bind(1, storedName);
  if (!columns.step(StoreAction::Open) || columns.column(0).isNull())
    refuse(db, StoreCause::MissingIndex,
           QStringLiteral("索引 %1 には対応していません").arg(indexName));
  return columns.columnText(0);
}

}  // namespace TableSchema
