#include "FieldLink.h"

#include <QScopedValueRollback>

#include "TableSource.h"

FieldLink::FieldLink(QObject* control, std::function<QString()> readControl,
                     std::function<void(const QString&)> showInControl)
    : QObject(control),
      control_(control),
      readControl_(std::move(readControl)),
      showInControl_(std::move(showInControl)) {}

void FieldLink::bind(TableSource* source, const QString& field) {
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  field_ = field;
  if (source_) {
    connect(source_, &TableSource::recordChanged, this, &FieldLink::load);
    connect(source_, &TableSource::activeChanged, this, &FieldLink::activeChanged);
    source_->addEditor(this, [this] { updateData(); });  // once per source
  }
  emit activeChanged();
  load();
}

bool FieldLink::canModify() const {
  return source_ && source_->active() && source_->hasField(field_) &&
         !source_->isReadOnlyField(field_);
}

void FieldLink::load() {
  // The control being typed into keeps the user's text when the row it
  // belongs to is set up (a new row in an empty table).
  if (typing_) return;
  QScopedValueRollback guard(loading_, true);
  modified_ = false;
  showInControl_(source_ ? source_->text(field_) : QString());
}

void FieldLink::userEdited() {
  if (loading_) return;
  bool editing = false;
  if (canModify()) {
    QScopedValueRollback guard(typing_, true);
    editing = source_->edit();
  }
  if (!editing) {
    load();
    return;
  }
  modified_ = true;
}

void FieldLink::reset() { load(); }

void FieldLink::updateData() {
  if (!modified_ || !source_ || !source_->editing()) return;
  // Inside an operation a failure throws past this line and the change stays
  // pending.
  if (source_->setText(field_, readControl_())) modified_ = false;
}
