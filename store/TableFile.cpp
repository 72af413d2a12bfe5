#include "TableFile.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "SafeFile.h"
#include "SqliteDb.h"
#include "TableConnection.h"
#include "TableProtection.h"
#include "TableSchema.h"

namespace TableFile {

void create(const QString& path, const TableLayout& layout, const QByteArray& password) {
  if (layout.fields.isEmpty()) throwStoreError(path, StoreAction::Create, StoreCause::NoColumns);
  if (layout.isProtected && password.isEmpty())
    throwStoreError(path, StoreAction::Create, StoreCause::NoPassword,
                    QStringLiteral("パスワードが指定されていません"));

  // Claim the name first, so that an existing file is never overwritten.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
      throwStoreError(path, StoreAction::Create, StoreCause::Exists);
    throwStoreError(path, StoreAction::Create, StoreCause::Unwritable,
                    QStringLiteral("ファイルを作れません (%1)").arg(file.errorString()));
  }
  file.close();

  try {
    const SqliteDb db = SqliteDb::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, path,
                                       StoreAction::Create);
    db.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"),
            StoreAction::Create);
    db.writeTransaction(
        [&] {
          for (const QString& statement : TableSchema::createStatements(layout))
            db.exec(statement, StoreAction::Create);
          db.exec(QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2;")
                      .arg(kApplicationId)
                      .arg(kFormatVersion),
                  StoreAction::Create);
          // Marks the header protected as well.
          if (layout.isProtected) TableProtection::store(db, password);
        },
        StoreAction::Create);
  } catch (...) {
    // The file is ours and unfinished: leave nothing behind.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path);
    throw;
  }
}

void reprotect(const QString& path, TSession& session, const QByteArray& newPassword,
               const QByteArray& identity) {
  if (newPassword.isEmpty())
    throwStoreError(path, StoreAction::Write, StoreCause::NoPassword,
                    QStringLiteral("パスワードが指定されていません"));
  const TableConnection table = openTableFile(path, TableAccess::ReadWrite, session);
  if (!table.isProtected()) throwStoreError(path, StoreAction::Write, StoreCause::NotProtected);
  table.db.writeTransaction([&] { TableProtection::store(table.db, newPassword, identity); });
}

Protection protection(const QString& path, const TSession& session) {
  const TableConnection table = openTableFile(path, TableAccess::ReadOnly, session);
  if (!table.isProtected()) throwStoreError(path, StoreAction::Open, StoreCause::NotProtected);
  return {table.password, TableProtection::identity(table.db)};
}

void copyAsNew(const QString& source, const QString& target, const TSession& session) {
  // Checked where it lies, so that a journal beside it is rolled back first
  // and a file that is not ours is refused before anything is copied.
  openTableFile(source, TableAccess::ReadOnly, session);

  QTemporaryDir folder;
  if (!folder.isValid())
    throwStoreError(target, StoreAction::Create, StoreCause::CannotAccess,
                    QStringLiteral("一時フォルダーを作れません (%1)").arg(folder.errorString()));
  const QString draft = folder.filePath(QFileInfo(source).fileName());
  // The draft lives in a private folder and only its copy to `target` must
  // reach the disk: it is made and changed without syncing (each sync is
  // milliseconds of waiting), and the copy to the target is synced.
  QFile sourceFile(source);
  if (!sourceFile.copy(draft))
    throwStoreError(target, StoreAction::Create, StoreCause::Unwritable,
                    QStringLiteral("下書きを作れません (%1)").arg(sourceFile.errorString()));
  // The copy has the source's permissions; a read-only template still gives
  // a draft that can be written.
  QFile::setPermissions(draft, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  {
    const TableConnection table = openTableFile(draft, TableAccess::ReadWrite, session);
    table.db.exec(QStringLiteral("PRAGMA synchronous=OFF;"), StoreAction::Create);
    if (table.isProtected())
      table.db.writeTransaction([&] { TableProtection::store(table.db, table.password); });
  }
  SafeFile::copy(draft, target);
}

QString resolve(const QString& folder, const QString& fileName) {
  // A table name is a bare file name; anything with a separator is not one.
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
      fileName.contains(QLatin1Char('\\')))
    return {};
  const QDir dir(folder);
  const QString exact = dir.filePath(fileName);
  if (QFileInfo::exists(exact)) return exact;
  const QStringList entries =
      dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries)
    if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  return {};
}

}  // namespace TableFile
