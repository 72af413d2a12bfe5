#include "ReportLists.h"

#include <QScopeGuard>

#include "Cp932.h"
#include "QueryModel.h"
#include "ReportQueries.h"
#include "TQuery.h"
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
