#include "TableSource.h"

#include <QScopedValueRollback>
#include <algorithm>

#include "StoreError.h"

TableSource::TableSource(QObject* parent) : QObject(parent) {}

void TableSource::setTable(TTable* table) {
  table_ = table;
  hasPrior_ = hasNext_ = false;
  if (active()) {
    const auto locateNow = [this] { locate(); };
    if (guard_)
      guard_(locateNow);
    else
      locateNow();
  }
  emit activeChanged();
  emit recordChanged();
  emit stateChanged();
}

void TableSource::requireFields(const TTable& table, const QList<FieldDef>& expected) {
  const QList<FieldDef>& actual = table.Fields();
  for (const FieldDef& want : expected) {
    const auto found = std::find_if(actual.begin(), actual.end(),
                                    [&](const FieldDef& f) { return f.name == want.name; });
    if (found == actual.end())
      throwStoreError(table.filePath(), StoreAction::Edit, StoreCause::MissingColumn,
                      QStringLiteral("列 %1 がありません").arg(want.name));
    if (found->kind != want.kind || found->capacity != want.capacity)
      throwStoreError(table.filePath(), StoreAction::Edit, StoreCause::ColumnMismatch,
                      QStringLiteral("列 %1 の種類か長さが問題集のものと違います").arg(want.name));
  }
}

bool TableSource::active() const { return table_ && table_->Active(); }

TTable::State TableSource::state() const {
  return active() ? table_->state() : TTable::State::Inactive;
}

bool TableSource::editing() const {
  const TTable::State s = state();
  return s == TTable::State::Edit || s == TTable::State::Insert;
}

bool TableSource::isEmpty() const { return !active() || table_->IsEmpty(); }

bool TableSource::atBeginning() const { return !hasPrior_; }

bool TableSource::atEnd() const { return !hasNext_; }

void TableSource::locate() {
  if (!active() || (table_->IsEmpty() && state() != TTable::State::Insert)) {
    hasPrior_ = hasNext_ = false;
    return;
  }
  // Moving away from a new row stores it and moves from there, so every way
  // is open; a row being edited keeps the place it had.
  if (state() == TTable::State::Insert) {
    hasPrior_ = hasNext_ = true;
    return;
  }
  if (editing()) return;
  // The cursor tells the ends only once it has bumped into them, so look one
  // row each way and come back.
  table_->Next();
  hasNext_ = !table_->Eof();
  if (hasNext_) table_->Prior();
  table_->Prior();
  hasPrior_ = !table_->Bof();
  if (hasPrior_) table_->Next();
}

namespace {

// The window's check declined to store the row: the operation ends quietly
// and the row stays in editing.
struct PostDeclined {};

}  // namespace

bool TableSource::run(const std::function<void()>& work) {
  if (!active()) return false;
  bool ok = false;
  bool declined = false;
  {
    QScopedValueRollback busy(running_, true);
    const auto workThenLocate = [&] {
      try {
        work();
      } catch (const PostDeclined&) {
        declined = true;
        return;
      } catch (const StoreError& error) {
        if (error.cause() == StoreCause::RowChanged || error.cause() == StoreCause::RowDeleted)
          showRowAsItStands();
        throw;
      }
      locate();
    };
    ok = guard_ ? guard_(workThenLocate) : (workThenLocate(), true);
    ok = ok && !declined;
  }
  // After a failure the row being edited keeps what the controls show; any
  // other outcome shows the row the table now stands on.
  if (ok || !editing()) emit recordChanged();
  emit stateChanged();
  return ok;
}

void TableSource::showRowAsItStands() {
  // The refusal is what the user must see; should reading the row again fail
  // as well, the row read before stays on show.
  try {
    table_->Cancel();
    table_->Refresh();
    locate();
  } catch (const StoreError&) {
  }
}

void TableSource::addEditor(QObject* owner, std::function<void()> updateData) {
  editors_.append({owner, std::move(updateData)});
  connect(owner, &QObject::destroyed, this, [this](QObject* gone) {
    editors_.removeIf([gone](const Editor& e) { return e.owner == gone; });
  });
}

void TableSource::updateRecord() {
  for (const Editor& e : editors_) e.updateData();
}

void TableSource::confirmPost() {
  if (beforePost_ && !beforePost_()) throw PostDeclined();
}

void TableSource::checkBrowseMode() {
  if (!editing()) return;
  updateRecord();
  if (table_->Modified()) {
    confirmPost();
    table_->Post();
  } else {
    table_->Cancel();
  }
}

bool TableSource::first() {
  return run([this] {
    checkBrowseMode();
    table_->First();
  });
}

bool TableSource::prior() {
  return run([this] {
    checkBrowseMode();
    table_->Prior();
  });
}

bool TableSource::next() {
  return run([this] {
    checkBrowseMode();
    table_->Next();
  });
}

bool TableSource::last() {
  return run([this] {
    checkBrowseMode();
    table_->Last();
  });
}

bool TableSource::insert() {
  return run([this] {
    checkBrowseMode();
    table_->Insert();
  });
}

bool TableSource::edit() {
  if (editing()) return true;
  return run([this] {
    if (table_->IsEmpty())
      table_->Insert();
    else
      table_->Edit();
  });
}

bool TableSource::post() {
  if (!editing()) return false;
  return run([this] {
    updateRecord();
    if (table_->Modified() || state() == TTable::State::Insert) confirmPost();
    table_->Post();
  });
}

bool TableSource::cancel() {
  if (!editing()) return false;
  return run([this] { table_->Cancel(); });
}

bool TableSource::refresh() {
  return run([this] {
    checkBrowseMode();
    table_->Refresh();
  });
}

bool TableSource::remove() {
  if (state() == TTable::State::Insert) return cancel();
  if (isEmpty()) return false;
  return run([this] { table_->Delete(); });
}

bool TableSource::hasField(const QString& field) const {
  if (!active()) return false;
  const QList<FieldDef>& fields = table_->Fields();
  return std::any_of(fields.begin(), fields.end(),
                     [&](const FieldDef& f) { return f.name == field; });
}

QString TableSource::text(const QString& field) const {
  if (!hasField(field) || (table_->IsEmpty() && !editing())) return {};
  return table_->AsString(field);
}

int TableSource::capacity(const QString& field) const {
  if (!active()) return 0;
  const QList<FieldDef>& fields = table_->Fields();
  for (const FieldDef& f : fields)
    if (f.name == field) return f.capacity;
  return 0;
}

bool TableSource::isReadOnlyField(const QString& field) const {
  if (!active() || table_->ReadOnly) return true;
  for (const FieldDef& f : table_->Fields())
    if (f.name == field) return f.kind == FieldKind::AutoInc;
  return true;
}

bool TableSource::setText(const QString& field, const QString& value) {
  if (!editing()) return false;
  const auto write = [&] { table_->SetField(field, value); };
  // Inside an operation (a control answering updateRecord) the operation's
  // own guard reports a failure and stops it.
  if (running_) {
    write();
    return true;
  }
  const bool ok = guard_ ? guard_(write) : (write(), true);
  emit stateChanged();
  return ok;
}
