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

QString columnDefinition(const FieldDef& field) {
  return quoteIdentifier(field.name) + QLatin1Char(' ') + declaredType(field);
}

QString tableStatement(const QList<FieldDef>& fields) {
  QStringList columns;
  for (const FieldDef& field : fields) columns << columnDefinition(field);
  return QStringLiteral("CREATE TABLE %1 (%2)")
      .arg(quoteIdentifier(kTableName), columns.join(QStringLiteral(", ")));
}

// What AUTOINCREMENT makes SQLite create, as it stores it.
const QString kSequenceStatement = QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)");

// What ANALYZE makes SQLite create, as it stores it: the query planner's
// statistics, which the results table carries so that the reports' book list
// skips through its index (RecordStatistics). They hold numbers and sample
// keys, never code.
const QStringList kStatisticsStatements{
    QStringLiteral("CREATE TABLE sqlite_stat1(tbl,idx,stat)"),
    QStringLiteral("CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"),
};

bool isDataTable(const QString& name) { return name.compare(kTableName, Qt::CaseInsensitive) == 0; }

[[noreturn]] void refuseObject(const SqliteDb& db, const QString& type, const QString& name) {
  refuse(db, StoreCause::UnexpectedSchema,
         QStringLiteral("コルベラが作らないもの (%1 %2) が含まれています").arg(type, name));
}

// The single column `index` of `schema` orders by; empty when it orders by
// several columns or by an expression.
QString onlyIndexColumn(const SqliteDb& db, const QString& index, const QString& schema) {
  SqliteStmt columns =
      db.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?1, ?2) ORDER BY seqno"),
                 StoreAction::Open);
  columns.bind(1, index);
  columns.bind(2, schema);
  QStringList names;
  while (columns.step(StoreAction::Open))
    names << (columns.column(0).isNull() ? QString() : columns.columnText(0));
  columns.reset();
  return names.size() == 1 ? names.front() : QString();
}

// Refuses every schema object but the `data` table, its indexes as the
// program writes them, sqlite_sequence, the draw table and `extraTables`. The `data` table's
// own statement is compared once its columns are known.
void requireOnlyOwnObjects(const SqliteDb& db, const QStringList& extraTables,
                           const QString& schema) {
  SqliteStmt objects =
      db.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_schema")
                     .arg(quoteIdentifier(schema)),
                 StoreAction::Open);
  struct Object {
    QString type, name, table, sql;
  };
  QList<Object> found;
  while (objects.step(StoreAction::Open))
    found.append({objects.columnText(0), objects.columnText(1), objects.columnText(2),
                  objects.columnText(3)});
  objects.reset();

  for (const Object& object : found) {
    const bool table = object.type == QLatin1String("table") && object.name == object.table;
    if (table && isDataTable(object.name)) continue;
    if (table && object.name == QLatin1String("sqlite_sequence") &&
        object.sql == kSequenceStatement)
      continue;
    if (table && extraTables.contains(object.sql)) continue;
    if (table && object.name == QLatin1String("draw") && object.sql == kDrawTableStatement)
      continue;
    if (table && object.name.startsWith(QLatin1String("sqlite_stat")) &&
        kStatisticsStatements.contains(object.sql))
      continue;
    if (object.type == QLatin1String("index") && isDataTable(object.table) &&
        object.sql == indexStatement({object.name, onlyIndexColumn(db, object.name, schema)}))
      continue;
    refuseObject(db, object.type, object.name);
  }
}

}  // namespace

QString indexStatement(const IndexDef& index) {
  return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
      .arg(quoteIdentifier(index.name), quoteIdentifier(kTableName), quoteIdentifier(index.column));
}

// SQLite keeps the added column's definition as written, after ", " before
// the closing parenthesis: the statement then reads as tableStatement writes
// it for the longer list of columns.
QString addColumnStatement(const FieldDef& field) {
  return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
      .arg(quoteIdentifier(kTableName), columnDefinition(field));
}

QStringList createStatements(const TableLayout& layout) {
  QStringList statements{tableStatement(layout.fields)};
  for (const IndexDef& index : layout.indexes) statements << indexStatement(index);
  return statements;
}

QList<FieldDef> readFields(const SqliteDb& db, const QStringList& extraTables,
                           const QString& schema) {
  SqliteStmt find = db.prepare(QStringLiteral("SELECT sql FROM %1.sqlite_schema WHERE type = "
                                              "'table' AND name = ?1 COLLATE NOCASE")
                                   .arg(quoteIdentifier(schema)),
                               StoreAction::Open);
  find.bind(1, kTableName);
  if (!find.step(StoreAction::Open))
    refuse(db, StoreCause::NotATable,
           QStringLiteral("テーブルの本体 (%1) がありません").arg(kTableName));
  const QString sql = find.columnText(0);
  find.reset();
  // A virtual table would run its module's code as soon as its columns are
  // read.
  if (!sql.startsWith(QLatin1String("CREATE TABLE ")))
    refuseObject(db, QStringLiteral("table"), kTableName);
  requireOnlyOwnObjects(db, extraTables, schema);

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
  SqliteStmt info = db.prepare(
      QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1, ?2)"), StoreAction::Open);
  info.bind(1, kTableName);
  info.bind(2, schema);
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
  // Constraints, defaults, conflict clauses and hidden columns are not
  // among the columns read above; the statement shows them.
  if (sql != tableStatement(fields))
    refuse(db, StoreCause::UnexpectedSchema,
           QStringLiteral("テーブル %1 の定義がコルベラの作るものと違います").arg(kTableName));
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
