/*
 * Presents a copy of the preview's rows as a read-only table. setPreview replaces the rows within
 * a model reset, and data derives text, tool tip, colour and alignment from a row on request,
 * using findings for the messages. Value columns count from FirstValue, while an issue counts its
 * columns from 1.
 */
#include "ImportPreviewModel.h"

#include <QBrush>
#include <QColor>

namespace {

using QuestionImport::Level;

// The findings of one row, or of one of its columns (from 1), one a line.
QString findings(const QuestionImport::Row& row, int column = -1) {
  QStringList lines;
  for (const QuestionImport::Issue& issue : row.issues) {
    // The default of -1 lets every issue through; the messages then carry their column's title,
    // which a request for one column leaves out.
    if (column >= 0 && issue.column != column) continue;
    const QString title = BookQuestion::columnTitle(issue.column - 1);
    lines.append(title.isEmpty() || column >= 0
                     ? issue.message
                     : QStringLiteral("%1: %2").arg(title, issue.message));
  }
  return lines.join(u'\n');
}

}  // namespace

ImportPreviewModel::ImportPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void ImportPreviewModel::setPreview(const QuestionImport::Preview& preview) {
  // The reset makes attached views drop their indexes into the old rows before the new ones are
  // read.
  beginResetModel();
  rows_ = preview.rows;
  endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Findings + 1;
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const QuestionImport::Row& row = rows_[index.row()];
  const int column = index.column();
  const bool isValue = column >= FirstValue && column < Findings;
  switch (role) {
    case Qt::DisplayRole:
      if (column == Line) return row.line;
      if (column == State)
        return row.hasProblem()   ? QStringLiteral("取り込めません")
               : row.hasWarning() ? QStringLiteral("注意")
                                  : QStringLiteral("OK");
      if (isValue) {
        QString value = BookQuestion::values(row.question).at(column - FirstValue);
        // Line breaks become blanks so that a value stays on one line in the grid.
        return value.replace(u'\n', u' ');
      }
      return findings(row).replace(u'\n', QStringLiteral(" / "));
    case Qt::ToolTipRole:
      // Table column 4 is the value at index 2, whose issues are numbered 3: 4 - 2 + 1.
      if (isValue) return findings(row, column - FirstValue + 1);
      if (column == Findings) return findings(row);
      return {};
    case Qt::BackgroundRole:
      // Problems are tested before warnings, so a row with both gets the problem colour, in step
      // with its state text.
      if (row.hasProblem()) return QBrush(QColor(0xff, 0xd8, 0xd8));
      if (row.hasWarning()) return QBrush(QColor(0xff, 0xf4, 0xc8));
      return {};
    case Qt::TextAlignmentRole:
      if (column == Line) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == Line) return QStringLiteral("行");
  if (section == State) return QStringLiteral("状態");
  if (section == Findings) return QStringLiteral("指摘");
  return BookQuestion::columnTitle(section - FirstValue);
}
