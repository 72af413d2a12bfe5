#include "AnswerTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

#include "SafeFile.h"
#include "SqliteDb.h"
#include "StoreError.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableProtection.h"
#include "TableSchema.h"

namespace {

QString createMissing(const QString& dataFolder) {
  const QDir folder(dataFolder);
  const QString target = folder.filePath(AnswerTable::kFileName);
  QLockFile lock(
      folder.filePath(QStringLiteral(".") + AnswerTable::kFileName + QStringLiteral(".lock")));
  // Two programs may store their first answers at once. A lock that cannot
  // even be made (a full disk) leaves the making below to tell why it fails.
  if (!lock.tryLock(SafeFile::kLockWaitMs) && lock.error() == QLockFile::LockFailedError)
    throwStoreError(target, StoreAction::Create, StoreCause::Busy);
  // Made by another program while this one waited.
  if (const QString made = TableFile::resolve(dataFolder, AnswerTable::kFileName); !made.isEmpty())
    return made;

  // What a program killed while making it left behind is made anew.
  const QString partial =
      folder.filePath(QStringLiteral(".") + AnswerTable::kFileName + QStringLiteral(".part"));
  const auto removePartial = [&] {
    QFile::remove(partial + QStringLiteral("-journal"));
    QFile::remove(partial);
  };
  removePartial();
  try {
    TableFile::create(partial, Layouts::answer());
  } catch (const StoreError& error) {
    removePartial();
    throwStoreError(target, StoreAction::Create, error.cause());
  }
  // QFile::rename never replaces a file that is there already.
  if (!QFile::rename(partial, target)) {
    removePartial();
    throwStoreError(target, StoreAction::Create, StoreCause::Unwritable,
                    QStringLiteral("作成したファイルの名前を変えられません"));
  }
  return target;
}

const FieldDef& kindField() {
  const QList<FieldDef>& fields = Layouts::answer().fields;
  return *std::find_if(fields.cbegin(), fields.cend(),
                       [](const FieldDef& field) { return field.name == Col::Kind; });
}

const IndexDef& userIndex() {
  const QList<IndexDef>& indexes = Layouts::answer().indexes;
  return *std::find_if(indexes.cbegin(), indexes.cend(),
                       [](const IndexDef& index) { return index.column == Col::UserID; });
}

}  // namespace

namespace AnswerTable {

bool keepsKinds(const QList<FieldDef>& fields, const QString& path) {
  for (const FieldDef& field : fields) {
    if (field.name.compare(Col::Kind, Qt::CaseInsensitive) != 0) continue;
    if (field != kindField())
      throwStoreError(path, StoreAction::Open, StoreCause::UnexpectedSchema,
                      QStringLiteral("列 %1 の定義がコルベラの作るものと違います").arg(field.name));
    return true;
  }
  return false;
}

QString prepareWithKinds(const QString& dataFolder, const TSession& session) {
  const QString path = prepare(dataFolder, session);
  TableConnection table = openTableFile(path, TableAccess::ReadWrite, session);
  if (keepsKinds(table.fields, path)) return path;
  // The connection's errors name the file.
  table.db.writeTransaction([&] {
    // Another program may have added them since the file was opened.
    const qint64 there = table.db.queryInt(
        QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') WHERE name = '%2'")
            .arg(TableSchema::kTableName, Col::Kind),
        StoreAction::Write);
    if (there > 0) return;
    table.db.exec(TableSchema::addColumnStatement(kindField()), StoreAction::Write);
    table.db.exec(TableSchema::indexStatement(userIndex()), StoreAction::Write);
  });
  return path;
}

QString prepare(const QString& dataFolder, const TSession& session) {
  QString path = TableFile::resolve(dataFolder, kFileName);
  if (path.isEmpty()) path = createMissing(dataFolder);
  openTableFile(path, TableAccess::ReadWrite, session);
  // SQLite names the journals of a transaction after the files' full paths;
  // the check of a leftover journal expects them in the table's own folder.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) throwStoreError(path, StoreAction::Open, StoreCause::Missing);
  return canonical;
}

QList<FieldDef> attach(const SqliteDb& db, const QString& path, const QString& schema) {
  SqliteStmt attach =
      db.prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema), StoreAction::Open);
  attach.bind(1, path);
  try {
    attach.step(StoreAction::Open);
  } catch (const StoreError& error) {
    throwStoreError(path, StoreAction::Open, error.cause());
  }
  try {
    // What was checked may have been replaced since: the file attached is
    // looked at again before anything is written to it.
    const qint64 applicationId =
        db.queryInt(QStringLiteral("PRAGMA %1.application_id").arg(schema), StoreAction::Open);
    if (applicationId != TableFile::kApplicationId)
      throwStoreError(path, StoreAction::Open, StoreCause::NotATable);
    QList<FieldDef> fields =
        TableSchema::readFields(db, TableProtection::tableStatements(), schema);
    db.exec(
        QStringLiteral("PRAGMA %1.journal_mode=DELETE; PRAGMA %1.synchronous=FULL;").arg(schema),
        StoreAction::Open);
    return fields;
  } catch (const StoreError& error) {
    throwStoreError(path, StoreAction::Open, error.cause());
  }
}

}  // namespace AnswerTable
