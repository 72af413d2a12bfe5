#include "TableConnection.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "TSession.h"
#include "TableFile.h"
#include "TableProtection.h"
#include "TableSchema.h"

namespace {

void inspect(TableConnection& table, const TSession& session) {
  const SqliteDb& db = table.db;
  // The first statement is where SQLite finds out that a file is not a
  // database at all; a zero-byte file passes as an empty one and is refused
  // here by its missing application id.
  if (db.queryInt(QStringLiteral("PRAGMA application_id"), StoreAction::Open) !=
      TableFile::kApplicationId)
    throwStoreError(db.path(), StoreAction::Open, StoreCause::NotATable);
  const qint64 version = db.queryInt(QStringLiteral("PRAGMA user_version"), StoreAction::Open);
  if (version != TableFile::kFormatVersion)
    throwStoreError(db.path(), StoreAction::Open, StoreCause::UnsupportedFormat,
                    QStringLiteral("このコルベラでは読めない形式です (形式 %1)").arg(version));
  table.fields = TableSchema::readFields(db, TableProtection::tableStatements());
  table.isProtected = TableProtection::isProtected(db);
  if (table.isProtected) TableProtection::check(db, session);
}

// True when the file's SQLite header says it keeps a write-ahead log. SQLite
// would then create "-wal" and "-shm" files beside it even to read it, and
// leave them behind; our tables never use one.
bool usesWriteAheadLog(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;  // SQLite reports it
  const QByteArray header = file.read(20);
  static const QByteArray kMagic("SQLite format 3", 16);  // with its final NUL
  if (!header.startsWith(kMagic)) return false;
  // The file format's read and write versions; SQLite reads a short header
  // as far as it goes.
  auto version = [&](int offset) { return offset < header.size() ? header[offset] : '\0'; };
  return version(18) == 2 || version(19) == 2;
}

}  // namespace

TableConnection openTableFile(const QString& path, TableAccess access, const TSession& session) {
  const QFileInfo info(path);
  if (info.isDir()) throwStoreError(path, StoreAction::Open, StoreCause::IsFolder);
  if (!info.exists()) throwStoreError(path, StoreAction::Open, StoreCause::Missing);
  if (usesWriteAheadLog(path))
    throwStoreError(path, StoreAction::Open, StoreCause::UnsupportedFormat,
                    QStringLiteral("WAL モードのファイルには対応していません"));

  constexpr int kReadOnly = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  constexpr int kReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  // A journal left by a write that was cut off (crash, power loss) must be
  // rolled back before the file can be read, and only a writer can do that.
  const bool interruptedWrite = QFileInfo(path + QStringLiteral("-journal")).size() > 0;

  TableConnection table;
  table.db =
      SqliteDb::open(path, interruptedWrite ? kReadWrite : kReadOnly, path, StoreAction::Open);
  inspect(table, session);
  if (access == TableAccess::ReadOnly) {
    if (interruptedWrite) table.db = SqliteDb::open(path, kReadOnly, path, StoreAction::Open);
    return table;
  }
  if (!interruptedWrite) {
    table.db = SqliteDb::open(path, kReadWrite, path, StoreAction::Open);
    inspect(table, session);  // the file might have been replaced in between
  }
  table.db.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"),
                StoreAction::Open);
  return table;
}
