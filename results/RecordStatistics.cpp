#include "RecordStatistics.h"

#include <sqlite3.h>

#include "TableConnection.h"
#include "TableSchema.h"

namespace RecordStatistics {
namespace {

// Another program writing a result holds the file for a moment; the
// statistics can wait for a later showing instead of the teacher waiting.
constexpr int kBusyWaitMs = 200;

// The number of rows the statistics were taken from, or 0 without any.
qint64 rowsWhenTaken(const SqliteDb& db) {
  if (db.queryInt(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                 "name = 'sqlite_stat1'"),
                  StoreAction::Read) == 0)
    return 0;
  SqliteStmt stat = db.prepare(
      QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = ?1 AND idx IS NOT NULL LIMIT 1"),
      StoreAction::Read);
  stat.bind(1, TableSchema::kTableName);
  qint64 rows = 0;
  if (stat.step(StoreAction::Read)) rows = stat.columnText(0).section(u' ', 0, 0).toLongLong();
  stat.reset();
  return rows;
}

}  // namespace

bool refreshIfStale(const QString& recordPath, const TSession& session) {
  TableConnection table = openTableFile(recordPath, TableAccess::ReadWrite, session);
  const SqliteDb& db = table.db;
  sqlite3_busy_timeout(db.get(), kBusyWaitMs);
  // Rows are only ever added, so the largest rowid counts them in one seek.
  const qint64 rows = db.queryInt(
      QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(TableSchema::kTableName),
      StoreAction::Read);
  if (rows < kMinResults) return false;
  const qint64 taken = rowsWhenTaken(db);
  if (taken > 0 && rows <= 2 * taken && 2 * rows >= taken) return false;
  db.writeTransaction([&] {
    db.exec(QStringLiteral("ANALYZE %1").arg(TableSchema::kTableName), StoreAction::Write);
  });
  return true;
}

}  // namespace RecordStatistics
