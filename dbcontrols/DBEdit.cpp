/*
 * Connects a line edit to a table column through a FieldLink, which reads and sets the text by
 * callbacks. Typing is reported to the link, leaving the box hands the value over, and
 * activeChanged readjusts the read-only state and byte limit.
 */
#include "DBEdit.h"

#include <QKeyEvent>

#include "Cp932Limit.h"
#include "TableSource.h"

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent),
      link_(
          this, [this] { return text(); }, [this](const QString& value) { setText(value); }) {
  // textEdited, unlike textChanged, isn't emitted by setText(), so values shown by the link don't
  // count as typing.
  connect(this, &QLineEdit::textEdited, &link_, &FieldLink::userEdited);
  connect(&link_, &FieldLink::activeChanged, this, &TDBEdit::adjustToSource);
}

void TDBEdit::bind(TableSource* source, const QString& field) {
  alwaysReadOnly_ = isReadOnly();
  link_.bind(source, field);
}

void TDBEdit::adjustToSource() {
  setReadOnly(alwaysReadOnly_ || !link_.canModify());
  const int capacity = link_.source() ? link_.source()->capacity(link_.field()) : 0;
  if (limit_ && limit_->maxBytes() == capacity) return;
  // The validator is detached before the limit is deleted.
  setValidator(nullptr);
  delete limit_;
  limit_ = Cp932Limit::attach(this, capacity);
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    link_.reset();
    selectAll();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  link_.updateData();
  QLineEdit::focusOutEvent(event);
}
