/*
 * Counts a table's rows through a connection held for just one call.
 */
#include "TableRowCount.h"

#include "TableConnection.h"
#include "TableSchema.h"

qint64 tableRowCount(const QString& path, const TSession& session) {
  const TableConnection table = openTableFile(path, TableAccess::ReadOnly, session);
  // The constant `data` is a plain identifier, so it needs no quoting.
  return table.db.queryInt(QStringLiteral("SELECT count(*) FROM %1").arg(TableSchema::kTableName),
                           StoreAction::Read);
}
