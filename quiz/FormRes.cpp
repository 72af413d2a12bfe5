#include "FormRes.h"

#include <QKeyEvent>
#include <QShowEvent>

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
  ui_->LabelMark->clear();
  ui_->LabelMark->setAccessibleName(QString());
  setAccessibleDescription(QStringLiteral("解答は記録されました。正解かどうかは先生が公開します"));
}

void TFormRes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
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
