/*
 * Shows a QueryModel in a table view with its own row header. setQueryModel() wires the model's
 * reset signals so that column widths are saved before a reset and reapplied after it, together
 * with visibility and a current row. The row header draws its mark from the selection model's
 * current row and is repainted when that row changes.
 */
#include "DBGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <algorithm>

#include "QueryModel.h"

namespace {

// The row header: no numbers, only the indicator on the current row.
class RowIndicatorHeader : public QHeaderView {
 public:
  explicit RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
  }

  QSize sizeHint() const override {
    QSize hint = QHeaderView::sizeHint();
    // Room for the mark plus 8 pixels, measured in the header's own font.
    hint.setWidth(fontMetrics().horizontalAdvance(DBGrid::kIndicator) + 8);
    return hint;
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    // The base leaves the painter's state changed; draw on a clean one.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // The mark is drawn after the base has painted the section, which would otherwise cover it.
    // There is no selection model until the header has a model.
    if (!selectionModel() || selectionModel()->currentIndex().row() != logicalIndex) return;
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(rect, Qt::AlignCenter, DBGrid::kIndicator);
    painter->restore();
  }
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
  // The header has to be in place before fitRowHeight(), which sets the row size on it.
  setVerticalHeader(new RowIndicatorHeader(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Tab leaves the grid instead of walking its cells.
  setTabKeyNavigation(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  fitRowHeight();
}

void DBGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitRowHeight();
}

// With a font 15 pixels high, rows become 19 pixels high.
void DBGrid::fitRowHeight() { verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4); }

void DBGrid::setModel(QAbstractItemModel* model) { QTableView::setModel(model); }

void DBGrid::setQueryModel(QueryModel* model) {
  // Without this, resets of the previous model would still run the handlers below against the new
  // one.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  QTableView::setModel(model);
  if (!model) return;
  // The header forgets widths and hidden columns when the model is reset;
  // keep what the user set and apply the column entries again.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // This runs before the reset because the widths must still be matched with the old columns.
    for (int section = 0; section < model_->columnCount(); ++section) {
      const int width = horizontalHeader()->sectionSize(section);
      // A hidden section has size 0; skipping it keeps the width it had when last shown.
      // Lower-case keys make the lookup ignore the case of field names.
      if (width > 0) keptWidths_.insert(model_->column(section).field.toLower(), width);
    }
  });
  // Connected after QTableView::setModel(), so the view and its headers have handled the reset
  // first and don't undo this work.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    applyColumns();
    markFirstRowCurrent();
  });
  // QTableView::setModel() creates a new selection model, so this connection has to be made again
  // after it.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, verticalHeader()->viewport(),
          qOverload<>(&QWidget::update));
  applyColumns();
  markFirstRowCurrent();
}

void DBGrid::setTitleFont(const QFont& font) { horizontalHeader()->setFont(font); }

int DBGrid::digitsWidth(int digits) const {
  // For a "0" 7 pixels wide, 10 digits give 7 * 10 + 4 = 74.
  return fontMetrics().horizontalAdvance(QLatin1Char('0')) * digits + 4;
}

void DBGrid::applyColumns() {
  if (!model_) return;
  for (int section = 0; section < model_->columnCount(); ++section) {
    const GridColumn column = model_->column(section);
    setColumnHidden(section, !column.visible);
    if (!column.visible) continue;
    // A kept width wins over the column entry, even when it is narrower than the title. Otherwise
    // an entry asking for 74 pixels under a title needing 90 gets 90, and one with widthDigits 0
    // stays at the header's width.
    const auto kept = keptWidths_.constFind(column.field.toLower());
    if (kept != keptWidths_.constEnd()) {
      setColumnWidth(section, *kept);
    } else if (column.widthDigits > 0) {
      const int titleWidth = horizontalHeader()->sectionSizeHint(section);
      setColumnWidth(section, std::max(digitsWidth(column.widthDigits), titleWidth));
    }
  }
}

void DBGrid::markFirstRowCurrent() {
  if (!model_ || model_->rowCount() == 0) return;
  // A hidden column's cell would be a poor current cell, so the search needs applyColumns() to
  // have set visibility already.
  int firstShown = 0;
  while (firstShown < model_->columnCount() && isColumnHidden(firstShown)) ++firstShown;
  if (firstShown == model_->columnCount()) return;
  // NoUpdate makes the cell current, which moves the row mark, without selecting it.
  selectionModel()->setCurrentIndex(model_->index(0, firstShown), QItemSelectionModel::NoUpdate);
}
