/*
 * Presents per-question statistics as a table in two forms: text for the screen under the display
 * role and plain values under the edit role. setStats replaces all rows at once, and data then
 * works out each cell from the stored statistics on request. Values that may be missing stay
 * optional until the last step, where each role has its own way of showing the gap. questionId
 * leads from a row back to its question.
 */
#include "QuestionStatsModel.h"

#include <QColor>

namespace {

// A missing value becomes an invalid QVariant, so a reader of the edit role can tell it from a
// real zero.
QVariant optionalValue(const std::optional<double>& value) {
  return value ? QVariant(*value) : QVariant();
}

// The dash marks a value that could not be given, where "0.0" would read as a measured result.
QString shown(const std::optional<double>& value, int decimals) {
  return value ? QString::number(*value, 'f', decimals) : QStringLiteral("—");
}

// "3 (25%)": how often a wrong answer was chosen, and its share.
QString countAndShare(int count, int answers) {
  // Without answers there is no share to work out, and the division below would be by zero.
  if (answers == 0) return QString::number(count);
  // For 2 of 3 answers the share is 66.67, rounded to no decimals: "2 (67%)".
  return QStringLiteral("%1 (%2%)")
      .arg(count)
      .arg(QString::number(100.0 * count / answers, 'f', 0));
}

}  // namespace

// A full reset, as the number and order of rows may both differ; views drop their selection and
// current cell with it.
void QuestionStatsModel::setStats(const QList<ItemAnalysis::QuestionStats>& questions) {
  beginResetModel();
  questions_ = questions;
  endResetModel();
}

qint64 QuestionStatsModel::questionId(int row) const {
  // Gives 0 for a row outside the table, so callers need not check the range first.
  return row >= 0 && row < questions_.size() ? questions_[row].questionId : 0;
}

int QuestionStatsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(questions_.size());
}

int QuestionStatsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuestionStatsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Id:
      return QStringLiteral("問題番号");
    case Question:
      return QStringLiteral("問題");
    case Answers:
      return QStringLiteral("解答数");
    case Facility:
      return QStringLiteral("正答率(%)");
    case ExpectedToday:
      return QStringLiteral("今日の予想正答率(%)");
    case FirstWrong:
      return QStringLiteral("誤答1");
    case SecondWrong:
      return QStringLiteral("誤答2");
    case Discrimination:
      return QStringLiteral("識別力");
    case MeanSeconds:
      return QStringLiteral("平均秒");
    case Changed:
      return QStringLiteral("変更前");
    case Flags:
      return QStringLiteral("注意");
    default:
      return {};
  }
}

QVariant QuestionStatsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= questions_.size()) return {};
  const ItemAnalysis::QuestionStats& q = questions_[index.row()];
  // Facility is stored as a fraction and shown in percent: 0.625 becomes 62.5 in both roles. A
  // missing value stays missing and is not multiplied.
  const std::optional<double> facilityPercent =
      q.facility ? std::optional<double>(*q.facility * 100) : std::nullopt;
  const std::optional<double> expectedPercent =
      q.expectedRightToday ? std::optional<double>(*q.expectedRightToday * 100) : std::nullopt;
  if (role == Qt::EditRole) {
    switch (index.column()) {
      case Id:
        return q.questionId;
      // Line breaks are kept here; only the display text flattens them.
      case Question:
        return q.question;
      case Answers:
        return q.answers;
      case Facility:
        return optionalValue(facilityPercent);
      case ExpectedToday:
        return optionalValue(expectedPercent);
      case FirstWrong:
        return q.firstWrong;
      case SecondWrong:
        return q.secondWrong;
      case Discrimination:
        return optionalValue(q.discrimination);
      case MeanSeconds:
        return optionalValue(q.meanSeconds);
      case Changed:
        return q.changedAnswers;
      case Flags:
        return q.flags.join(QLatin1Char(' '));
    }
    return {};
  }
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case Id:
        return QString::number(q.questionId);
      case Question:
        // Works on a copy, since replace changes the string it is called on. Line breaks become
        // spaces to keep the question on one line in its row.
        return QString(q.question).replace(QLatin1Char('\n'), QLatin1Char(' '));
      case Answers:
        return QString::number(q.answers);
      case Facility:
        return shown(facilityPercent, 1);
      case ExpectedToday:
        return shown(expectedPercent, 1);
      case FirstWrong:
        return countAndShare(q.firstWrong, q.answers);
      case SecondWrong:
        return countAndShare(q.secondWrong, q.answers);
      case Discrimination:
        return shown(q.discrimination, 2);
      case MeanSeconds:
        return shown(q.meanSeconds, 1);
      case Changed:
        return QString::number(q.changedAnswers);
      case Flags:
        return q.flags.join(QLatin1Char(' '));
    }
    return {};
  }
  if (role == Qt::TextAlignmentRole) {
    // Only the two text columns are aligned left; the rest hold figures, which compare more easily
    // when aligned right.
    const bool text = index.column() == Question || index.column() == Flags;
    return QVariant::fromValue(
        Qt::Alignment((text ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
  }
  if (role == Qt::BackgroundRole && !q.flags.isEmpty()) return QColor(255, 228, 225);
  // One flag per line, while the cell itself has them side by side.
  if (role == Qt::ToolTipRole && !q.flags.isEmpty()) return q.flags.join(QLatin1Char('\n'));
  return {};
}
