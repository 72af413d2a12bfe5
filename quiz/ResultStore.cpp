#include "ResultStore.h"

#include <QDir>

#include "BookPath.h"
#include "FieldValue.h"
#include "SqliteDb.h"
#include "TSession.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "TableSchema.h"

namespace {

const FieldDef& fieldNamed(const TableConnection& table, const QString& name) {
  for (const FieldDef& field : table.fields)
    if (field.name.compare(name, Qt::CaseInsensitive) == 0) return field;
  throwStoreError(table.db.path(), StoreAction::Write, StoreCause::MissingColumn,
                  QStringLiteral("列 %1 がありません").arg(name));
}

}  // namespace

bool storeFinishedQuiz(TSession& session, const QString& dataFolder, const FinishedQuiz& quiz) {
  const QString path = TableFile::resolve(dataFolder, DataFiles::kRecord);
  if (path.isEmpty())
    throwStoreError(QDir(dataFolder).filePath(DataFiles::kRecord), StoreAction::Open,
                    StoreCause::Missing);
  const TableConnection table = openTableFile(path, TableAccess::ReadWrite, session);

  const QStringList names{Col::UserID, Col::BookName, Col::Rate, Col::EDate};
  const QVariantList values{quiz.userId, quiz.bookName, quiz.rate, quiz.finishedAt};
  QVariantList stored;
  QStringList columns, same, marks;
  for (int i = 0; i < names.size(); ++i) {
    const FieldDef& field = fieldNamed(table, names[i]);
    stored << FieldValue::toStored(field, values[i], path);
    columns << quoteIdentifier(field.name);
    same << QStringLiteral("%1 IS ?%2").arg(columns.last()).arg(i + 1);
    marks << QStringLiteral("?%1").arg(i + 1);
  }
  const QString data = TableSchema::kTableName;
  bool inserted = false;
  table.db.writeTransaction([&] {
    {
      SqliteStmt existing = table.db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                                 .arg(data, same.join(QStringLiteral(" AND "))),
                                             StoreAction::Write);
      for (int i = 0; i < stored.size(); ++i) existing.bind(i + 1, stored[i]);
      if (existing.step(StoreAction::Write)) return;
    }
    SqliteStmt insert = table.db.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(data, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        StoreAction::Write);
    for (int i = 0; i < stored.size(); ++i) insert.bind(i + 1, stored[i]);
    insert.step(StoreAction::Write);
    inserted = true;
  });
  return inserted;
}
