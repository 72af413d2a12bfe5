/*
 * Shows one short message at a time in a small fixed-size dialog. The caller sets the text with
 * setVerdict() or setRecorded() and may call placeOver() before showing it; showEvent() centres
 * the dialog on the screen only when no place was given. Both text setters also rewrite the
 * accessible names, so that assistive tools follow the text on display.
 */
#include "FormRes.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>

#include "Look.h"
#include "ui_FormRes.h"

TFormRes::TFormRes(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFormRes>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Look::font(12));
  // A dialog border: the client area cannot be resized.
  setFixedSize(183, 82);
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);

  setAccessibleName(QStringLiteral("判定"));
  setAccessibleDescription(QStringLiteral("答えが正解かどうか"));
  ui_->Label1->setAccessibleDescription(QStringLiteral("判定"));
  ui_->LabelMark->setAccessibleDescription(QStringLiteral("判定の印"));
  ui_->Button1->setAccessibleName(QStringLiteral("OK"));
  ui_->Button1->setAccessibleDescription(
      QStringLiteral("判定を閉じて次の問題へ進みます (Enter、スペース、Esc でも閉じます)"));
}

TFormRes::~TFormRes() = default;

void TFormRes::setVerdict(bool right) {
  const QString verdict = right ? QStringLiteral("正解で～す。") : QStringLiteral("残念！");
  ui_->Label1->setText(verdict);
  ui_->Label1->adjustSize();
  ui_->Label1->setAccessibleName(verdict);
  ui_->LabelMark->setText(right ? QStringLiteral("○") : QStringLiteral("×"));
  ui_->LabelMark->adjustSize();
  ui_->LabelMark->setAccessibleName(right ? QStringLiteral("正解") : QStringLiteral("不正解"));
  setAccessibleDescription(right ? QStringLiteral("正解です") : QStringLiteral("不正解です"));
}

void TFormRes::setRecorded() {
  const QString recorded = QStringLiteral("解答を記録しました。");
  ui_->Label1->setText(recorded);
  ui_->Label1->adjustSize();
  ui_->Label1->setAccessibleName(recorded);
  // The dialog is reused, so a mark left by an earlier setVerdict() has to go.
  ui_->LabelMark->clear();
  ui_->LabelMark->setAccessibleName(QString());
  setAccessibleDescription(QStringLiteral("解答は記録されました。正解かどうかは先生が公開します"));
}

void TFormRes::placeOver(const QRect& area) {
  // The frame is known once the dialog has been shown; before, the window
  // system's title bar is guessed from the style.
  QSize outer = frameGeometry().size();
  // move() positions the corner of the frame, so a height without the title bar would put the
  // dialog too low.
  if (outer == size())
    outer.rheight() += style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  QRect place(QPoint(), outer);
  place.moveCenter(area.center());
  if (const QScreen* screen = QGuiApplication::screenAt(area.center())) {
    const QRect room = screen->availableGeometry();
    // QRect::right() is the last column inside, hence the + 1: in a room of 0..1919 a dialog 183
    // wide may start at 1737 at most. The max() keeps the upper bound from falling below the lower
    // one, which std::clamp requires; a dialog wider than the room starts at its left edge.
    place.moveLeft(std::clamp(place.left(), room.left(),
                              std::max(room.left(), room.right() - place.width() + 1)));
    place.moveTop(std::clamp(place.top(), room.top(),
                             std::max(room.top(), room.bottom() - place.height() + 1)));
  }
  move(place.topLeft());
  placed_ = true;
}

void TFormRes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, such as a restore after minimising, leaves the dialog where it is.
  if (!event->spontaneous() && !placed_) {
    Look::centreOnScreen(this);
    placed_ = true;
  }
}

void TFormRes::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      accept();
      return;
    default:
      QDialog::keyPressEvent(event);  // Esc closes as the close box does
  }
}
