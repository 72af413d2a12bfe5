#include "ReportLists.h"

#include <QScopeGuard>

#include "Cp932.h"
#include "QueryModel.h"
#include "RecordStatistics.h"
#include "ReportQueries.h"
#include "StoreError.h"
#include "TQuery.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

QStringList firstColumn(TSession& session, const QString& folder, const QStringList& sql) {
  TQuery query(session);
  query.DatabaseName = folder;
  query.SQL = sql;
  const auto close = qScopeGuard([&] { query.Close(); });
  query.Open();
  QStringList values;
  while (!query.atEnd()) {
    const QList<QList<QVariant>> page = query.fetch(QueryModel::kPageSize);
    if (page.isEmpty()) break;
    for (const QList<QVariant>& row : page) values.append(row.value(0).toString());
  }
  return values;
}

}  // namespace

QStringList readBookNamesWithResults(TSession& session, const QString& folder) {
  // With current statistics the listing skips through the BookName index one
  // book at a time. A folder that cannot take them now (read-only, busy) is
  // listed all the same, only slower; real faults show in the listing.
  const QString records = TableFile::resolve(folder, QStringLiteral("Krecord.DB"));
  if (!records.isEmpty()) {
    try {
      RecordStatistics::refreshIfStale(records, session);
    } catch (const StoreError&) {
    }
  }
  return firstColumn(session, folder, ReportQueries::bookList());
}

QStringList readUserNames(TSession& session, const QString& folder) {
  return firstColumn(session, folder, ReportQueries::userNames());
}

QString storedBookName(const QString& bookName) {
  for (const FieldDef& field : Layouts::record().fields)
    if (field.name == Col::BookName) return cp932::cut(bookName, field.capacity);
  return bookName;
}
