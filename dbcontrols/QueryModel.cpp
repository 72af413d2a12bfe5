/*
 * Answers the view from rows held in memory; painting cells and headers never goes back to the
 * query. Opening, closing, handing in outside rows and changing the column list all pass through
 * replaceContents inside a model reset, which keeps names, rows and the column-to-entry map in
 * step. Further pages are the exception: fetchMore appends them as row insertions, so the view
 * keeps its place. Errors from open reach the caller, while those from fetchMore end in the guard.
 */
#include "QueryModel.h"

#include <utility>

#include "TQuery.h"

QueryModel::QueryModel(TQuery& query, WorkGuard guard, QObject* parent)
    : QAbstractTableModel(parent), query_(query), guard_(std::move(guard)) {}

void QueryModel::setColumns(const QList<GridColumn>& columns) {
  beginResetModel();
  entries_ = columns;
  // The rows are moved out and straight back in; only the map from columns to entries really
  // changes, and paging can go on.
  replaceContents(fieldNames_, std::move(rows_), more_);
  endResetModel();
}

GridColumn QueryModel::column(int section) const {
  const int entry = entryIndex(section);
  if (entry >= 0) return entries_[entry];
  GridColumn unlisted;
  unlisted.field = fieldNames_.value(section);
  unlisted.title = unlisted.field;
  return unlisted;
}

void QueryModel::open() {
  QStringList names;
  QList<QList<QVariant>> firstPage;
  try {
    query_.Open();
    names = query_.columnNames();
    firstPage = query_.fetch(kPageSize);
  } catch (...) {
    close();
    throw;
  }
  // A short page proves the end: 450 rows arrive as 200, 200 and 50, and the 50 stops the paging.
  // A full page leaves it to atEnd().
  const bool more = firstPage.size() == kPageSize && !query_.atEnd();
  beginResetModel();
  replaceContents(names, std::move(firstPage), more);
  endResetModel();
}

void QueryModel::close() {
  query_.Close();
  beginResetModel();
  replaceContents({}, {}, false);
  endResetModel();
}

void QueryModel::showRows(const QStringList& fieldNames, QList<QList<QVariant>> rows) {
  query_.Close();
  beginResetModel();
  replaceContents(fieldNames, std::move(rows), false);
  endResetModel();
}

void QueryModel::replaceContents(const QStringList& fieldNames, QList<QList<QVariant>> rows,
                                 bool more) {
  fieldNames_ = fieldNames;
  rows_ = std::move(rows);
  more_ = more;
  entryOfColumn_.clear();
  for (const QString& name : fieldNames_) {
    int found = -1;
    // The first entry wins when two name the same field.
    for (int i = 0; i < entries_.size() && found < 0; ++i)
      if (entries_[i].field.compare(name, Qt::CaseInsensitive) == 0) found = i;
    entryOfColumn_.append(found);
  }
}

int QueryModel::entryIndex(int section) const { return entryOfColumn_.value(section, -1); }

int QueryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int QueryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(fieldNames_.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const QVariant value = rows_[index.row()].value(index.column());
  const int entry = entryIndex(index.column());
  switch (role) {
    case Qt::DisplayRole:
      // Nulls stop here, so a column's format function is not called with one.
      if (value.isNull()) return QString();
      if (entry >= 0 && entries_[entry].format) return entries_[entry].format(value);
      return value.toString();
    case Qt::EditRole:
      return value;
    case Qt::TextAlignmentRole:
      if (entry >= 0) return QVariant::fromValue(entries_[entry].alignment);
      return {};
    default:
      return {};
  }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Rows carry no numbers; the grid marks the current one itself.
  if (orientation == Qt::Vertical) return {};
  if (role == Qt::DisplayRole) return column(section).title;
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && more_ && query_.Active();
}

void QueryModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  QList<QList<QVariant>> page;
  // A failed read ends the paging; the rows read so far stay.
  more_ = false;
  // While the guard reports an error, more_ is already false, so a view that asks again meanwhile
  // starts no second read.
  if (!guard_([&] { page = query_.fetch(kPageSize); })) return;
  more_ = page.size() == kPageSize && !query_.atEnd();
  if (page.isEmpty()) return;
  const int first = int(rows_.size());
  // The last row is inclusive: 50 rows after 200 are announced as 200 to 249. An empty page would
  // give a last row before the first, hence the return above.
  beginInsertRows({}, first, first + int(page.size()) - 1);
  rows_.append(std::move(page));
  endInsertRows();
}
