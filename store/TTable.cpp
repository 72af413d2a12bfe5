/*
 * Gives callers a cursor over one table file: a single current row is held in memory, and moves
 * run short prepared queries from the remembered position, so other programs can change the file
 * between two calls. Open builds the whole state aside and installs it only when complete. Edits
 * gather in a separate pending row until Post writes them, and an update goes through only while
 * the file still holds the values that were read. Moves, Refresh, Insert and SetKey first settle
 * an unposted row. A keyed search needs SetKey, SetKeyField and GotoKey in that order.
 */
#include "TTable.h"

#include <sqlite3.h>

#include <QDir>

#include "FieldValue.h"
#include "SqliteDb.h"
#include "TDatabase.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableSchema.h"

namespace {

// Where the cursor stands in the order of the table: the value of the order
// column (null in primary-key order) and the rowid, which breaks ties.
struct Position {
  QVariant key;
  qint64 rowid = 0;
};

}  // namespace

// Everything that belongs to one opening. A closed table holds a fresh Impl in state Inactive, so
// d_ is never null and calls on a closed table can fail with NotOpen.
struct TTable::Impl {
  QString path;
  // Declared before the statements on purpose: members are destroyed in reverse order, so the
  // statements prepared on this connection go first.
  SqliteDb db;
  QList<FieldDef> fields;
  bool readOnly = false;
  int keyColumn = -1;      // column of IndexName; -1: rows in rowid order
  int autoIncColumn = -1;  // the auto-increment column, if any

  // Cursor movements, prepared once while the table is open.
  SqliteStmt first, last, after, before, byRowid, byKey;
  SqliteStmt sameKeyAfter, greaterKey, sameKeyBefore, lesserKey;  // index order
  // Null keys need their own statements because in SQL neither = nor < nor > is ever true for a
  // null.
  SqliteStmt afterNull, firstNonNull, beforeNull, lastNull;       // rows without a key
  SqliteStmt insert, update, remove;
  // The row as it was read still there (update), and the row there at all
  // (exists): a Post that changes nothing tells a row changed by another
  // program from one it deleted.
  SqliteStmt exists;

  // Tells whether there is a current row. It can be true together with eof or bof: a step past
  // either end keeps the last row reached.
  bool hasRow = false;
  Position position;
  // Kept in raw form, not as shown, because post compares these very values with the file to
  // detect a change by another program.
  QList<QVariant> stored;  // the current row as stored (SQLite storage classes)
  bool eof = true;
  bool bof = true;

  State state = State::Inactive;
  // Indexed like fields, with an unused slot for the auto-increment column; empty outside Insert
  // and Edit.
  QList<QVariant> pending;  // the row being inserted or edited

  bool settingKey = false;
  QVariant searchKey;

  [[noreturn]] void fail(StoreAction action, StoreCause cause, const QString& detail = {}) const {
    throwStoreError(path, action, cause, detail);
  }

  const FieldDef& field(int index) const {
    if (index < 0 || index >= fields.size())
      fail(StoreAction::Read, StoreCause::MissingColumn,
           QStringLiteral("列番号 %1 の列はありません").arg(index));
    return fields[index];
  }

  // Finds a column without regard to letter case. An unknown name throws instead of giving -1, so
  // callers use the result as an index unchecked.
  int indexOf(const QString& name) const {
    for (int i = 0; i < fields.size(); ++i)
      if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    fail(StoreAction::Read, StoreCause::MissingColumn,
         QStringLiteral("列 %1 がありません").arg(name));
  }

  // Steps `stmt` once; on a row, makes it the current row. The statement is
  // reset either way, so no read transaction stays open between calls.
  bool load(SqliteStmt& stmt) {
    bool found = false;
    try {
      found = stmt.step(StoreAction::Read);
      if (found) {
        // Built in a local list, so an error while reading a column leaves the previous row and
        // position whole.
        QList<QVariant> row;
        row.reserve(fields.size());
        // Result column 0 is the rowid, as columnList puts it first, so field i is found at i + 1.
        for (int i = 0; i < fields.size(); ++i) row << stmt.column(i + 1);
        stored = std::move(row);
        position.rowid = stmt.columnInt64(0);
        // The key is taken from the row just read, so the next step starts from the key the file
        // holds now, even if it was changed since.
        position.key = keyColumn >= 0 ? stored[keyColumn] : QVariant();
        hasRow = true;
      }
    } catch (...) {
      stmt.reset();
      throw;
    }
    stmt.reset();
    return found;
  }

  bool loadFirst() { return load(first); }
  bool loadLast() { return load(last); }

  // The row that follows `from` in the table's order. In index order each
  // step is two index seeks (the same key with a later rowid, then the next
  // key), so many equal keys cost no more than one.
  bool loadAfter(const Position& from) {
    if (keyColumn < 0) {
      after.bind(1, from.rowid);
      return load(after);
    }
    if (from.key.isNull()) {
      // Null keys sort first: after a null come the later nulls, then the
      // first non-null key.
      afterNull.bind(1, from.rowid);
      return load(afterNull) || load(firstNonNull);
    }
    sameKeyAfter.bind(1, from.key);
    sameKeyAfter.bind(2, from.rowid);
    // `from` may refer to `position` itself. That works because load changes the position only
    // when it finds a row, so after a miss the key bound next is still the old one. With rows
    // (A,2), (A,7), (B,1), the step from (A,2) finds (A,7) here; from (A,7) this misses and
    // greaterKey finds (B,1).
    if (load(sameKeyAfter)) return true;
    greaterKey.bind(1, from.key);
    return load(greaterKey);
  }

  // Mirror of loadAfter. Nulls come first in the order, so before a null there can only be nulls
  // with a lower rowid.
  bool loadBefore(const Position& from) {
    if (keyColumn < 0) {
      before.bind(1, from.rowid);
      return load(before);
    }
    if (from.key.isNull()) {
      beforeNull.bind(1, from.rowid);
      return load(beforeNull);
    }
    sameKeyBefore.bind(1, from.key);
    sameKeyBefore.bind(2, from.rowid);
    if (load(sameKeyBefore)) return true;
    lesserKey.bind(1, from.key);
    // The < test skips nulls, so once no lesser key is left the null with the highest rowid is the
    // one before. With rows (null,5) and (A,2), the step back from (A,2) ends at rowid 5.
    return load(lesserKey) || load(lastNull);
  }

  // An empty table is at both ends at once. The state is left alone, so the table stays open and
  // Insert still works.
  void becomeEmpty() {
    hasRow = false;
    stored.clear();
    position = {};
    eof = bof = true;
  }

  void requireActive() const {
    if (state == State::Inactive)
      throwStoreError(path.isEmpty() ? QStringLiteral("(テーブル)") : path, StoreAction::Read,
                      StoreCause::NotOpen);
  }

  void requireWritable() const {
    requireActive();
    if (readOnly) fail(StoreAction::Write, StoreCause::ReadOnlyTable);
  }

  bool editing() const { return state == State::Insert || state == State::Edit; }

  // Compares the values as shown, not as stored: setting a field back to what it was counts as no
  // change. A new row is compared with nulls, so it is modified once some field shows something
  // other than an empty one.
  bool modified() const {
    if (!editing()) return false;
    for (int i = 0; i < fields.size(); ++i) {
      const QVariant before = state == State::Edit ? stored[i] : QVariant();
      if (FieldValue::shown(fields[i], pending[i]) != FieldValue::shown(fields[i], before))
        return true;
    }
    return false;
  }

  void prepare(const TableConnection& table, const QString& indexName);
  void post();
};

namespace {

// Puts rowid ahead of the fields; load relies on this order.
QString columnList(const QList<FieldDef>& fields) {
  QStringList columns{QStringLiteral("rowid")};
  for (const FieldDef& field : fields) columns << quoteIdentifier(field.name);
  return columns.join(QStringLiteral(", "));
}

}  // namespace

// Compiles the statements for this opening. `db` and `readOnly` must be set beforehand, as both
// are used here.
void TTable::Impl::prepare(const TableConnection& table, const QString& indexName) {
  fields = table.fields;
  for (int i = 0; i < fields.size(); ++i)
    if (fields[i].kind == FieldKind::AutoInc) autoIncColumn = i;
  keyColumn = -1;
  // An index name that cannot be matched to a column makes the opening fail; there is no fallback
  // to rowid order.
  if (!indexName.isEmpty()) keyColumn = indexOf(TableSchema::indexColumn(db, indexName));

  const QString select =
      QStringLiteral("SELECT %1 FROM %2 ").arg(columnList(fields), TableSchema::kTableName);
  auto make = [&](const QString& rest) { return db.prepare(select + rest, StoreAction::Open); };
  // Only the statements of the chosen order are prepared; loadAfter and loadBefore test keyColumn
  // the same way before using them.
  if (keyColumn < 0) {
    first = make(QStringLiteral("ORDER BY rowid LIMIT 1"));
    last = make(QStringLiteral("ORDER BY rowid DESC LIMIT 1"));
    after = make(QStringLiteral("WHERE rowid > ?1 ORDER BY rowid LIMIT 1"));
    before = make(QStringLiteral("WHERE rowid < ?1 ORDER BY rowid DESC LIMIT 1"));
  } else {
    const QString k = quoteIdentifier(fields[keyColumn].name);
    // The rowid makes the order total, so equal keys have a fixed sequence. `down` reverses both
    // parts; reversing the key alone would make Prior visit equal keys in a different order from
    // Next.
    const QString up = QStringLiteral("ORDER BY %1, rowid LIMIT 1").arg(k);
    const QString down = QStringLiteral("ORDER BY %1 DESC, rowid DESC LIMIT 1").arg(k);
    first = make(up);
    last = make(down);
    sameKeyAfter = make(QStringLiteral("WHERE %1 = ?1 AND rowid > ?2 ").arg(k) + up);
    greaterKey = make(QStringLiteral("WHERE %1 > ?1 ").arg(k) + up);
    sameKeyBefore = make(QStringLiteral("WHERE %1 = ?1 AND rowid < ?2 ").arg(k) + down);
    lesserKey = make(QStringLiteral("WHERE %1 < ?1 ").arg(k) + down);
    afterNull = make(QStringLiteral("WHERE %1 IS NULL AND rowid > ?1 ").arg(k) + up);
    firstNonNull = make(QStringLiteral("WHERE %1 IS NOT NULL ").arg(k) + up);
    beforeNull = make(QStringLiteral("WHERE %1 IS NULL AND rowid < ?1 ").arg(k) + down);
    lastNull = make(QStringLiteral("WHERE %1 IS NULL ").arg(k) + down);
    byKey = make(QStringLiteral("WHERE %1 = ?1 ").arg(k) + up);
  }
  byRowid = make(QStringLiteral("WHERE rowid = ?1"));
  // Without an index the auto-increment column serves as the key and is searched as the rowid.
  // With neither, byKey stays invalid and SetKey refuses.
  if (keyColumn < 0 && autoIncColumn >= 0) byKey = make(QStringLiteral("WHERE rowid = ?1"));

  // The write statements stay unprepared here; requireWritable stops Insert, Edit, SetField and
  // Delete before they could be needed.
  if (readOnly) return;
  QStringList names, marks, assignments, unchanged;
  for (int i = 0; i < fields.size(); ++i) {
    // Left out so that SQLite assigns the number itself. post skips the same column, which keeps
    // its parameter count in step with these marks.
    if (i == autoIncColumn) continue;
    const QString name = quoteIdentifier(fields[i].name);
    names << name;
    marks << QStringLiteral("?%1").arg(names.size());
    assignments << QStringLiteral("%1 = ?%2").arg(name).arg(names.size());
  }
  // ?1..?n: the new values; ?n+1: the rowid; ?n+2..?2n+1: the values as read.
  for (int i = 0; i < names.size(); ++i)
    unchanged << QStringLiteral("%1 IS ?%2").arg(names[i]).arg(names.size() + 2 + i);
  const QString data = TableSchema::kTableName;
  // No update is prepared when the auto-increment column is the only one: SetField refuses to
  // change it, so an edit is never modified and Post cancels it.
  if (names.isEmpty()) {
    insert =
        db.prepare(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(data), StoreAction::Open);
  } else {
    insert = db.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(data, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        StoreAction::Open);
    update = db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3 AND %4")
                            .arg(data, assignments.join(QStringLiteral(", ")))
                            .arg(names.size() + 1)
                            .arg(unchanged.join(QStringLiteral(" AND "))),
                        StoreAction::Open);
  }
  exists =
      db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?1").arg(data), StoreAction::Open);
  remove =
      db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(data), StoreAction::Open);
}

// Writes the pending row, then makes it the current row. On a failed write the exception leaves
// before state and pending are touched, so the caller can still correct the row, post again or
// cancel.
void TTable::Impl::post() {
  qint64 rowid = position.rowid;
  const bool inserting = state == State::Insert;
  SqliteStmt& write = inserting ? insert : update;
  db.writeTransaction([&] {
    int parameter = 0;
    // Binds in the order prepare numbered the marks. For an auto-increment column followed by two
    // others, fields 1 and 2 go to ?1 and ?2, the rowid to ?3 and the stored values to ?4 and ?5.
    for (int i = 0; i < fields.size(); ++i)
      if (i != autoIncColumn) write.bind(++parameter, pending[i]);
    if (!inserting) {
      // The row is changed only when it still holds what was read, so that
      // a change another program posted meanwhile is never overwritten.
      write.bind(++parameter, rowid);
      for (int i = 0; i < fields.size(); ++i)
        if (i != autoIncColumn) write.bind(++parameter, stored[i]);
    }
    try {
      write.step(StoreAction::Write);
    } catch (...) {
      // SQLite refuses new bindings on a statement that was not reset, so a later Post would fail
      // without this.
      write.reset();
      throw;
    }
    write.reset();
    if (inserting) {
      // The row a new record got is known only now; the reload below needs it.
      rowid = sqlite3_last_insert_rowid(db.get());
    } else if (sqlite3_changes(db.get()) == 0) {
      exists.bind(1, rowid);
      bool there = false;
      try {
        there = exists.step(StoreAction::Write);
      } catch (...) {
        exists.reset();
        throw;
      }
      exists.reset();
      fail(StoreAction::Write, there ? StoreCause::RowChanged : StoreCause::RowDeleted);
    }
  });
  state = State::Browse;
  pending.clear();
  // Read back from the file so that `stored` holds the number SQLite assigned and the values as it
  // keeps them; the next Edit is checked against these. In index order this also gives the
  // position its new key.
  byRowid.bind(1, rowid);
  load(byRowid);
  eof = bof = false;
}

// --- TTable -----------------------------------------------------------------

TTable::TTable(TDatabase& database) : database_(database), d_(std::make_unique<Impl>()) {}

TTable::~TTable() { Close(); }

void TTable::Open() {
  // An open table ignores this call, so a new TableName, IndexName or ReadOnly counts only after
  // Close.
  if (Active()) return;
  if (!database_.Connected()) database_.Open();
  const QString path = TableFile::resolve(database_.path(), TableName);
  if (path.isEmpty())
    throwStoreError(QDir(database_.path()).filePath(TableName), StoreAction::Open,
                    StoreCause::Missing);

  // Kept apart from d_ until the end: if a later step throws, the table is simply still closed.
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->readOnly = ReadOnly;
  TableConnection table = openTableFile(
      path, ReadOnly ? TableAccess::ReadOnly : TableAccess::ReadWrite, database_.session());
  // Has to come before prepare, which compiles its statements on this connection.
  impl->db = std::move(table.db);
  impl->prepare(table, IndexName);
  impl->state = State::Browse;
  if (impl->loadFirst())
    impl->eof = impl->bof = false;
  else
    impl->becomeEmpty();
  d_ = std::move(impl);
}

void TTable::Close() {
  // Statements first, then the connection; an unposted row is simply dropped.
  d_ = std::make_unique<Impl>();
}

bool TTable::Active() const { return d_->state != State::Inactive; }
TTable::State TTable::state() const { return d_->state; }
QString TTable::filePath() const { return d_->path; }

const QList<FieldDef>& TTable::Fields() const { return d_->fields; }

QStringList TTable::FieldNames() const {
  QStringList names;
  for (const FieldDef& field : d_->fields) names << field.name;
  return names;
}

int TTable::FieldIndex(const QString& name) const {
  d_->requireActive();
  return d_->indexOf(name);
}

// --- navigation -------------------------------------------------------------

// Moving away from a row being inserted or edited stores it when it was
// changed and drops it otherwise, as a data-bound navigator expects.
static void settle(TTable& table) {
  // An untouched new row is dropped here, although a direct call of Post would store it. When Post
  // throws, the calling move does not happen and the row stays in editing.
  if (table.state() == TTable::State::Insert || table.state() == TTable::State::Edit) {
    if (table.Modified())
      table.Post();
    else
      table.Cancel();
  }
}

bool TTable::IsEmpty() const { return !d_->hasRow; }
bool TTable::Eof() const { return d_->eof; }
bool TTable::Bof() const { return d_->bof; }

void TTable::First() {
  d_->requireActive();
  settle(*this);
  if (d_->loadFirst())
    d_->eof = d_->bof = false;
  else
    d_->becomeEmpty();
}

void TTable::Last() {
  d_->requireActive();
  settle(*this);
  if (d_->loadLast())
    d_->eof = d_->bof = false;
  else
    d_->becomeEmpty();
}

void TTable::Next() {
  d_->requireActive();
  // Settling may post, which moves the position to the posted row. The step below then starts from
  // there: after an edit that changed key A to C, Next gives the row following C.
  settle(*this);
  if (!d_->hasRow) {
    d_->becomeEmpty();
    return;
  }
  // At the last row nothing is found and that row stays current; only eof turns true, so Value
  // still returns its fields. A loop has to test Eof after each Next.
  if (d_->loadAfter(d_->position))
    d_->eof = d_->bof = false;
  else
    d_->eof = true;
}

void TTable::Prior() {
  d_->requireActive();
  settle(*this);
  if (!d_->hasRow) {
    d_->becomeEmpty();
    return;
  }
  // Steps back from the row still held, even after Next reached the end: with rows 1, 2, 3 and eof
  // set on 3, Prior gives 2.
  if (d_->loadBefore(d_->position))
    d_->eof = d_->bof = false;
  else
    d_->bof = true;
}

// Reads the current row again. If it has been deleted, the row after its old place becomes
// current, else the one before it. With rows 4, 6, 9 and 6 gone, the cursor lands on 9.
void TTable::Refresh() {
  d_->requireActive();
  settle(*this);
  if (!d_->hasRow) {
    // Another program may have added rows to a table that was empty, so it is searched again.
    First();
    return;
  }
  const Position from = d_->position;
  d_->byRowid.bind(1, from.rowid);
  if (d_->load(d_->byRowid) || d_->loadAfter(from) || d_->loadBefore(from)) return;
  d_->becomeEmpty();
}

// --- values -----------------------------------------------------------------

QVariant TTable::Value(int index) const {
  d_->requireActive();
  const FieldDef& field = d_->field(index);
  // During an insert or edit the caller sees the unposted values.
  if (d_->editing()) return FieldValue::shown(field, d_->pending[index]);
  // Without a row the result is null, which the typed readers turn into 0, an empty text or an
  // invalid date.
  if (!d_->hasRow) return {};
  return FieldValue::shown(field, d_->stored[index]);
}

QVariant TTable::Value(const QString& name) const { return Value(FieldIndex(name)); }

qint64 TTable::AsInteger(int index) const { return Value(index).toLongLong(); }
qint64 TTable::AsInteger(const QString& name) const { return AsInteger(FieldIndex(name)); }

QString TTable::AsString(int index) const {
  const QVariant value = Value(index);
  // Formatted by FieldValue, as QVariant would turn a date into its own ISO text.
  if (value.typeId() == QMetaType::QDateTime) return FieldValue::dateTimeText(value.toDateTime());
  return value.toString();
}
QString TTable::AsString(const QString& name) const { return AsString(FieldIndex(name)); }

double TTable::AsFloat(int index) const { return Value(index).toDouble(); }
double TTable::AsFloat(const QString& name) const { return AsFloat(FieldIndex(name)); }

QDateTime TTable::AsDateTime(int index) const {
  const QVariant value = Value(index);
  // A null gives an invalid QDateTime without an error; only a value that is present but cannot be
  // read as a date throws.
  if (value.isNull()) return {};
  const QDateTime dateTime = FieldValue::parseDateTime(value);
  if (!dateTime.isValid())
    d_->fail(StoreAction::Read, StoreCause::BadValue,
             QStringLiteral("列 %1 の値 \"%2\" は日時ではありません")
                 .arg(d_->fields[index].name, value.toString()));
  return dateTime;
}
QDateTime TTable::AsDateTime(const QString& name) const { return AsDateTime(FieldIndex(name)); }

// --- editing ----------------------------------------------------------------

void TTable::Insert() {
  d_->requireWritable();
  settle(*this);
  // All fields start as null. The current row and position are kept, so Cancel returns to that
  // row.
  d_->pending = QList<QVariant>(d_->fields.size());
  d_->state = State::Insert;
}

void TTable::Edit() {
  d_->requireWritable();
  // A second Edit must not copy `stored` again, or the changes made so far would be lost.
  if (d_->editing()) return;
  if (!d_->hasRow) {
    Insert();
    return;
  }
  d_->pending = d_->stored;
  d_->state = State::Edit;
}

void TTable::SetField(int index, const QVariant& value) {
  d_->requireWritable();
  const FieldDef& field = d_->field(index);
  // Values can be set only after Insert or Edit; setting a field does not start an edit by itself.
  if (!d_->editing()) d_->fail(StoreAction::Write, StoreCause::NotEditing);
  if (field.kind == FieldKind::AutoInc)
    d_->fail(StoreAction::Write, StoreCause::AutoIncrement,
             QStringLiteral("列 %1 は自動で番号が振られるため変更できません").arg(field.name));
  // Converted first, so a value that is refused leaves the pending one as it was.
  d_->pending[index] = FieldValue::toStored(field, value, d_->path);
}

void TTable::SetField(const QString& name, const QVariant& value) {
  SetField(FieldIndex(name), value);
}

void TTable::Post() {
  d_->requireActive();
  if (!d_->editing()) return;
  d_->requireWritable();
  // An unchanged edit writes nothing and so cannot fail with RowChanged. A new row is stored even
  // when all its fields are null.
  if (d_->state == State::Edit && !d_->modified()) {
    Cancel();
    return;
  }
  d_->post();
}

void TTable::Cancel() {
  d_->requireActive();
  if (!d_->editing()) return;
  d_->pending.clear();
  d_->state = State::Browse;
}

void TTable::Delete() {
  d_->requireWritable();
  // Only the unposted row is dropped; the stored row the cursor stood on before Insert stays in
  // the file.
  if (d_->state == State::Insert) {
    Cancel();
    return;
  }
  if (!d_->hasRow)
    d_->fail(StoreAction::Write, StoreCause::NoRow, QStringLiteral("削除する行がありません"));
  const Position from = d_->position;
  d_->db.writeTransaction([&] {
    d_->remove.bind(1, from.rowid);
    try {
      // A row another program has already deleted is no error: the statement removes nothing and
      // the cursor moves on.
      d_->remove.step(StoreAction::Write);
    } catch (...) {
      d_->remove.reset();
      throw;
    }
    d_->remove.reset();
  });
  // Drops the changes of an edit under way. Otherwise the state would stay Edit and Value would
  // show the deleted row's values for the next one.
  Cancel();
  // The row after the deleted one becomes current, or the one before it when the last was deleted.
  // The old key and rowid suffice for the search, as the row itself need not exist.
  if (d_->loadAfter(from) || d_->loadBefore(from))
    d_->eof = d_->bof = false;
  else
    d_->becomeEmpty();
}

bool TTable::Modified() const { return d_->modified(); }

// --- keyed search -----------------------------------------------------------

void TTable::SetKey() {
  d_->requireActive();
  settle(*this);
  if (!d_->byKey.valid())
    d_->fail(StoreAction::Read, StoreCause::KeySearch,
             QStringLiteral("キーとなる列がないため探せません"));
  d_->settingKey = true;
  // A null key equals no row, so GotoKey without SetKeyField finds nothing.
  d_->searchKey = {};
}

void TTable::SetKeyField(const QString& name, const QVariant& value) {
  d_->requireActive();
  if (!d_->settingKey)
    d_->fail(StoreAction::Read, StoreCause::KeySearch,
             QStringLiteral("SetKey の前にキーは設定できません"));
  // Same preference as in prepare, so the value goes to the column byKey searches. SetKey has made
  // sure byKey is valid, hence one of the two columns exists.
  const int column = d_->keyColumn >= 0 ? d_->keyColumn : d_->autoIncColumn;
  const FieldDef& field = d_->fields[column];
  if (field.name.compare(name, Qt::CaseInsensitive) != 0)
    d_->fail(StoreAction::Read, StoreCause::NotAKey,
             QStringLiteral("列 %1 はキーではありません").arg(name));
  d_->searchKey = FieldValue::toKey(field, value, d_->path);
}

bool TTable::GotoKey() {
  d_->requireActive();
  if (!d_->settingKey)
    d_->fail(StoreAction::Read, StoreCause::KeySearch, QStringLiteral("SetKey が呼ばれていません"));
  // Cleared whether or not a row is found, so each search starts with its own SetKey.
  d_->settingKey = false;
  d_->byKey.bind(1, d_->searchKey);
  // On a miss the current row, eof and bof stay as they were. Among equal keys the lowest rowid is
  // found, and Next then goes through the others.
  if (!d_->load(d_->byKey)) return false;
  d_->eof = d_->bof = false;
  return true;
}
