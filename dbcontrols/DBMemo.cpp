/*
 * Connects a plain text editor to a table column through a FieldLink and screens what the user
 * enters. Key presses, input method commits and pasted or dropped text pass through refuse()
 * before the base class inserts them; leaving the memo hands the text to the link.
 */
#include "DBMemo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QToolTip>

#include "Cp932.h"
#include "TableSource.h"

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      link_(
          this, [this] { return toPlainText(); },
          [this](const QString& value) { setPlainText(value); }) {
  setTabChangesFocus(true);
  // textChanged is also emitted when setPlainText() changes the content, not just on typing.
  connect(this, &QPlainTextEdit::textChanged, &link_, &FieldLink::userEdited);
  connect(&link_, &FieldLink::activeChanged, this, &TDBMemo::adjustToSource);
}

void TDBMemo::bind(TableSource* source, const QString& field) {
  // Read before the link is bound, because adjustToSource() later overwrites the widget's own
  // read-only flag.
  alwaysReadOnly_ = isReadOnly();
  link_.bind(source, field);
}

void TDBMemo::adjustToSource() { setReadOnly(alwaysReadOnly_ || !link_.canModify()); }

bool TDBMemo::refuse(const QString& text) {
  const auto bad = cp932::firstUnmappable(text);
  if (!bad) return false;
  const QString reason = cp932::unmappableMessage(*bad);
  QToolTip::showText(mapToGlobal(cursorRect().bottomLeft()), reason, this);
  emit refused(reason);
  return true;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    link_.reset();
    // Accepting the event stops Esc from reaching a parent dialog, which would close on it.
    event->accept();
    return;
  }
  if (!isReadOnly() && refuse(event->text())) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (!isReadOnly() && refuse(event->commitString())) {
    // Keep the composition but drop the commit.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&withoutCommit);
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData* source) {
  // One bad character refuses the whole text; no part of it is inserted.
  if (source->hasText() && refuse(source->text())) return;
  QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  link_.updateData();
  QPlainTextEdit::focusOutEvent(event);
}
