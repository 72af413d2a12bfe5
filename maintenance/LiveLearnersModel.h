#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "LiveClass.h"

// The learner rows of the live view as a table: name, "n / N", right so
// far, finished, rate, seconds since the last answer; idle learners tinted.
class LiveLearnersModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Name, Progress, Right, Finished, Rate, Silent, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  void setRows(const QList<Live::LearnerRow>& rows);
  const QList<Live::LearnerRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QList<Live::LearnerRow> rows_;
};
