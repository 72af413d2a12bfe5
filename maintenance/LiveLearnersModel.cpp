/*
 * Keeps a copy of the live view's learner rows and serves it to a Qt view as a read-only table.
 * Fresh rows come in through setRows, which tells attached views either that cells changed or that
 * the whole table did; the views then ask data again for what they show. Edit role values stay
 * plain, while display role values are made for reading.
 */
#include "LiveLearnersModel.h"

#include <QColor>
#include <QLocale>

#include "ReportFormat.h"

void LiveLearnersModel::setRows(const QList<Live::LearnerRow>& rows) {
  if (rows.size() == rows_.size()) {
    // The same learners, mostly: refreshed in place, so the selection stays.
    rows_ = rows;
    // An empty table has no corner cells to name, so no signal is sent when it stays empty.
    if (!rows_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    return;
  }
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

int LiveLearnersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LiveLearnersModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant LiveLearnersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Live::LearnerRow& row = rows_[index.row()];
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    const bool shown = role == Qt::DisplayRole;
    switch (index.column()) {
      case Name:
        return row.userName;
      case Progress:
        return row.progress();
      case Right:
        return row.right;
      case Finished:
        return row.finished ? QStringLiteral("終了") : QString();
      case Rate:
        // The rate is optional: without one the cell stays blank instead of showing zero.
        if (!row.rate) return {};
        return shown ? QVariant(ReportFormat::rate(*row.rate, QLocale::system()))
                     : QVariant(*row.rate);
      case Silent:
        // A finished learner is no longer expected to answer, so the seconds are left out.
        return row.finished ? QVariant() : QVariant(row.secondsSinceAnswer);
      default:
        return {};
    }
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(
        (index.column() == Name || index.column() == Finished ? Qt::AlignLeft : Qt::AlignRight) |
        Qt::AlignVCenter));
  if (role == Qt::BackgroundRole && row.idle) return QColor(255, 236, 179);
  if (role == Qt::ToolTipRole && row.idle) return QStringLiteral("しばらく解答していません");
  return {};
}

QVariant LiveLearnersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Indexed by section, so the titles must stay in the order of the Column enum.
  static const QString titles[] = {
      QStringLiteral("名前"), QStringLiteral("問題"),   QStringLiteral("正解数"),
      QStringLiteral("終了"), QStringLiteral("正解率"), QStringLiteral("最後の解答から(秒)"),
  };
  return section >= 0 && section < ColumnCount ? titles[section] : QVariant();
}
