/*
 * Builds a row of icon buttons and turns clicks into calls on a TableSource. The Button value is
 * the shared index: it picks the name and hint in infoOf(), the drawing in glyph(), the widget in
 * buttons_ and the flag in updateButtons(), so these must keep the same order. The source's
 * activeChanged and stateChanged signals bring the enabled flags up to date.
 */
#include "DBNavigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "TableSource.h"

const QString TDBNavigator::kDeleteQuestion = QStringLiteral("レコードを削除してもよいですか？");

namespace {

// The fixed texts of one button; objectName is read as Latin-1, and hint serves as both tool tip
// and accessible name.
struct ButtonInfo {
  const char* objectName;
  QString hint;
};

const ButtonInfo& infoOf(TDBNavigator::Button which) {
  // Built on the first call and kept, so the returned reference stays valid. Rows follow the order
  // of the enum.
  static const ButtonInfo infos[TDBNavigator::kButtonCount] = {
      {"NavFirst", QStringLiteral("最初のレコード")},
      {"NavPrior", QStringLiteral("前のレコード")},
      {"NavNext", QStringLiteral("次のレコード")},
      {"NavLast", QStringLiteral("最後のレコード")},
      {"NavInsert", QStringLiteral("レコードの挿入")},
      {"NavDelete", QStringLiteral("レコードの削除")},
      {"NavEdit", QStringLiteral("レコードの編集")},
      {"NavPost", QStringLiteral("レコードの登録")},
      {"NavCancel", QStringLiteral("編集の取り消し")},
      {"NavRefresh", QStringLiteral("データ更新")},
  };
  return infos[which];
}

QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
  QPainterPath path(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  return path;
}

// The button's glyph, drawn rather than taken from a font so that it looks
// the same with every font. Qt greys it out for disabled buttons.
QIcon glyph(TDBNavigator::Button which) {
  // The coordinates below are pixels in this 16 by 16 square, with y growing downwards.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(Qt::black);
  p.setBrush(ink);
  // Without an outline the filled shapes keep their exact sizes; the stroked glyphs set a pen of
  // their own.
  p.setPen(Qt::NoPen);
  switch (which) {
    case TDBNavigator::First:
      p.drawRect(QRectF(3, 3, 2, 10));
      // The third point is the tip: x = 6 lies left of the base at x = 12, so the triangle points
      // left, towards the bar.
      p.drawPath(triangle({12, 3}, {12, 13}, {6, 8}));
      break;
    case TDBNavigator::Prior:
      p.drawPath(triangle({11, 3}, {11, 13}, {5, 8}));
      break;
    case TDBNavigator::Next:
      p.drawPath(triangle({5, 3}, {5, 13}, {11, 8}));
      break;
    case TDBNavigator::Last:
      p.drawPath(triangle({4, 3}, {4, 13}, {10, 8}));
      p.drawRect(QRectF(11, 3, 2, 10));
      break;
    case TDBNavigator::Insert:
      p.drawRect(QRectF(7, 3, 2, 10));
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case TDBNavigator::Delete:
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case TDBNavigator::Edit:
      p.drawPath(triangle({3, 11}, {13, 11}, {8, 5}));
      break;
    case TDBNavigator::Post: {
      p.setBrush(Qt::NoBrush);
      // The tick is an open line, so it is stroked with a round pen 2 pixels wide.
      p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({{3, 8}, {7, 12}, {13, 4}}));
      break;
    }
    case TDBNavigator::Cancel:
      p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case TDBNavigator::Refresh:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::FlatCap));
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
      // at 90 and spanning 270 runs from the top by the left and bottom to the right, leaving the
      // upper right quarter open.
      p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      // The arrowhead's base is centred on the arc's upper end at (8, 3) and its tip points right,
      // into the gap.
      p.drawPath(triangle({8, 0.5}, {8, 5.5}, {11.5, 3}));
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kButtonCount; ++i) {
    const auto which = static_cast<Button>(i);
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(infoOf(which).objectName));
    button->setToolTip(infoOf(which).hint);
    // The button shows a glyph only; a screen reader says its hint.
    button->setAccessibleName(infoOf(which).hint);
    button->setAccessibleDescription(QStringLiteral("レコード操作のボタン"));
    button->setIcon(glyph(which));
    button->setFixedSize(24, 25);
    button->setFocusPolicy(Qt::NoFocus);
    // In a dialog, push buttons are auto-default at first, which could let Enter trigger one of
    // these.
    button->setAutoDefault(false);
    // `which` is captured by value, as the loop variable is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, which] { click(which); });
    layout->addWidget(button);
    buttons_.append(button);
  }
  setAccessibleName(QStringLiteral("レコード操作"));
  setAccessibleDescription(QStringLiteral("レコードを移動、挿入、削除、登録するボタン"));
  // There is no source yet, so the buttons start disabled.
  updateButtons();
}

void TDBNavigator::setSource(TableSource* source) {
  // Otherwise the former source's signals would keep refreshing buttons that now describe another
  // one.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  // The navigator doesn't own the source, and the pointer isn't cleared when the source is
  // destroyed; pass null before that happens.
  source_ = source;
  if (source_) {
    connect(source_, &TableSource::activeChanged, this, &TDBNavigator::updateButtons);
    connect(source_, &TableSource::stateChanged, this, &TDBNavigator::updateButtons);
  }
  updateButtons();
}

void TDBNavigator::setConfirmDelete(std::function<bool(const QString&)> confirm) {
  confirmDelete_ = std::move(confirm);
}

void TDBNavigator::click(Button which) {
  if (!source_) return;
  switch (which) {
    case First:
      source_->first();
      break;
    case Prior:
      source_->prior();
      break;
    case Next:
      source_->next();
      break;
    case Last:
      source_->last();
      break;
    case Insert:
      source_->insert();
      break;
    case Delete:
      // The callback runs before the source is touched, so answering false leaves the row as it
      // is.
      if (!confirmDelete_ || confirmDelete_(kDeleteQuestion)) source_->remove();
      break;
    case Edit:
      source_->edit();
      break;
    case Post:
      source_->post();
      break;
    case Cancel:
      source_->cancel();
      break;
    case Refresh:
      source_->refresh();
      break;
  }
}

void TDBNavigator::updateButtons() {
  // False for a null source too; the later flags test it first, so none of them dereferences null.
  const bool active = source_ && source_->active();
  const bool editing = active && source_->editing();
  // A row being inserted keeps Delete enabled even when the table counts as empty.
  const bool inserting = active && source_->state() == TTable::State::Insert;
  const bool up = active && !source_->atBeginning();
  const bool down = active && !source_->atEnd();
  // In enum order. An active, empty table that is neither editing nor inserting has Insert, Edit
  // and Refresh enabled and Delete, Post and Cancel disabled; the four movement buttons follow the
  // position.
  const bool enabled[kButtonCount] = {
      up,
      up,
      down,
      down,
      active,
      active && (!source_->isEmpty() || inserting),
      active && !editing,
      editing,
      editing,
      active,
  };
  for (int i = 0; i < kButtonCount; ++i) buttons_[i]->setEnabled(enabled[i]);
}
