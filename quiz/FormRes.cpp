#include "FormRes.h"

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
}

TFormRes::~TFormRes() = default;

void TFormRes::setVerdict(const QString& text) {
  ui_->Label1->setText(text);
  ui_->Label1->adjustSize();
}

void TFormRes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous() && !placed_) {
    Look::centreOnScreen(this);
    placed_ = true;
  }
}
