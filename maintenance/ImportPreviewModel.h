#pragma once

#include <QAbstractTableModel>

#include "QuestionImport.h"

// The rows of an import preview for a grid: line, state, the five values and
// what was found, with problem rows and warning rows set apart by colour and
// every finding of a value in its tool tip.
class ImportPreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Line, State, FirstValue, Findings = FirstValue + BookQuestion::kFieldCount };

  explicit ImportPreviewModel(QObject* parent = nullptr);

  void setPreview(const QuestionImport::Preview& preview);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QList<QuestionImport::Row> rows_;
};
