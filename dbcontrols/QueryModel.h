#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "WorkGuard.h"

class TQuery;

// How a grid shows one column of a query: which field, under what title,
// whether at all, aligned how, how wide (in widths of the digit "0") and
// formatted by what.
struct GridColumn {
  QString field;  // column name of the query, matched without regard to case
  QString title;
  bool visible = true;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  int widthDigits = 0;  // 0: the view's default width
  // Turns a value into the shown text; unset: the value's own text.
  std::function<QString(const QVariant&)> format;
};

// The rows of a TQuery as a read-only table model. Rows are read from the
// query in pages as the view asks for more (canFetchMore/fetchMore), so a
// query of a million rows opens without reading them all.
//
// The model opens and closes the query itself so that the rows it holds
// always belong to the query's current run.
class QueryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 200;

  // Reading further rows happens inside Qt's frames, under `guard`.
  QueryModel(TQuery& query, WorkGuard guard, QObject* parent = nullptr);

  // Columns as they are listed; query columns without an entry are shown
  // under their own name.
  void setColumns(const QList<GridColumn>& columns);
  // The entry of a shown column (a default one for unlisted columns).
  GridColumn column(int section) const;

  // Opens the query and reads its first page. Throws StoreError; on failure
  // the query is closed and the model is empty.
  void open();
  // Closes the query; the model is empty.
  void close();
  // Closes the query and shows `rows` (of columns `fieldNames`) read
  // elsewhere, such as from a database server, in the same columns.
  void showRows(const QStringList& fieldNames, QList<QList<QVariant>> rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  void replaceContents(const QStringList& fieldNames, QList<QList<QVariant>> rows, bool more);
  int entryIndex(int section) const;

  TQuery& query_;
  WorkGuard guard_;
  QList<GridColumn> entries_;
  QStringList fieldNames_;
  QList<int> entryOfColumn_;  // per query column: index into entries_, or -1
  QList<QList<QVariant>> rows_;
  bool more_ = false;  // the query may have further rows
};
