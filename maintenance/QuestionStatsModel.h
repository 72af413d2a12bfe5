#pragma once

#include <QAbstractTableModel>

#include "ItemAnalysis.h"

// The question analysis as a read-only table, one row per question: number,
// question, answers, facility, each wrong answer's count, discrimination,
// mean seconds, answers to older texts and the flags. Flagged rows are
// tinted; the edit role gives plain values for files.
class QuestionStatsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    Id,
    Question,
    Answers,
    Facility,
    ExpectedToday,
    FirstWrong,
    SecondWrong,
    Discrimination,
    MeanSeconds,
    Changed,
    Flags,
    ColumnCount
  };

  using QAbstractTableModel::QAbstractTableModel;

  void setStats(const QList<ItemAnalysis::QuestionStats>& questions);
  qint64 questionId(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QList<ItemAnalysis::QuestionStats> questions_;
};
