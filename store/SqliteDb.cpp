/*
 * Wraps SQLite in two owning, move-only types: a connection, and the prepared statements it hands
 * out, which keep the raw connection handle and a copy of the path for errors. The usual run is
 * open, prepare, bind, step until it returns false, reading columns while a row is ready, and
 * reset before the next round. Failures in opening, preparing, binding, stepping and exec end in
 * throwSqliteError, which turns the result code into a StoreCause and throws.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

#include <utility>

#include "StoreError.h"

namespace {

StoreCause causeOf(int resultCode) {
  // The low byte of an extended result code is its primary code, so SQLITE_IOERR_READ (266 = 256 +
  // 10) is handled as SQLITE_IOERR (10).
  switch (resultCode & 0xff) {
    case SQLITE_NOTADB:
      return StoreCause::NotATable;
    case SQLITE_CORRUPT:
      return StoreCause::Corrupt;
    case SQLITE_CANTOPEN:
      return StoreCause::CannotAccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreCause::Busy;
    case SQLITE_READONLY:
      return StoreCause::ReadOnly;
    case SQLITE_FULL:
      return StoreCause::DiskFull;
    case SQLITE_IOERR:
      return StoreCause::IoError;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return StoreCause::AccessDenied;
    case SQLITE_NOMEM:
      return StoreCause::OutOfMemory;
    case SQLITE_CONSTRAINT:
      return StoreCause::Constraint;
    default:
      return StoreCause::Engine;
  }
}

}  // namespace

void throwSqliteError(const QString& path, StoreAction action, int resultCode,
                      const QString& sqliteMessage) {
  const StoreCause cause = causeOf(resultCode);
  QString detail;
  // Only these two causes carry SQLite's own words, since the cause alone would not tell which
  // constraint or which engine error it was. For the others detail stays empty.
  if (cause == StoreCause::Constraint) {
    detail = QStringLiteral("%1 (%2)").arg(storeCauseText(cause), sqliteMessage);
  } else if (cause == StoreCause::Engine) {
    const QString message =
        sqliteMessage.isEmpty() ? QString::fromUtf8(sqlite3_errstr(resultCode)) : sqliteMessage;
    detail = QStringLiteral("%1 (%2)").arg(storeCauseText(cause), message);
  }
  throwStoreError(path, action, cause, detail);
}

QString quoteIdentifier(const QString& name) {
  QString quoted = name;
  // Doubling inner quotes keeps the name one identifier: a"b becomes "a""b".
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// --- SqliteStmt -------------------------------------------------------------

SqliteStmt::~SqliteStmt() { sqlite3_finalize(stmt_); }

// The source gives up its pointer, so its destructor finalises null, which SQLite accepts as a
// no-op, and the statement is finalised once.
SqliteStmt::SqliteStmt(SqliteStmt&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), path_(std::move(other.path_)) {}

SqliteStmt& SqliteStmt::operator=(SqliteStmt&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalised before its pointer is overwritten, or it would leak.
    // The self check above keeps a self-move from finalising the statement it is meant to keep.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void SqliteStmt::bind(int index, const QVariant& value) {
  int rc = SQLITE_OK;
  if (value.isNull()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else {
    switch (value.typeId()) {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
        rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        rc = sqlite3_bind_double(stmt_, index, value.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The local array is gone
        // before step runs, so a borrowed pointer would dangle; the text case below needs the
        // same.
        rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        break;
      }
      default: {
        // QString and types not listed above are bound as their string form.
        const QByteArray utf8 = value.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt_, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      }
    }
  }
  if (rc != SQLITE_OK) fail(StoreAction::Read, rc);
}

void SqliteStmt::bind(const char* name, const QVariant& value) {
  // Parameters count from 1, and 0 means that the SQL has no such name.
  const int index = sqlite3_bind_parameter_index(stmt_, name);
  if (index > 0) bind(index, value);
}

bool SqliteStmt::step(StoreAction action) {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(action, rc);
}

void SqliteStmt::fail(StoreAction action, int resultCode) const {
  // The message belongs to the connection and later calls may replace it, so it is copied before
  // the reset. The reset ends the failed run before the exception leaves.
  const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
  sqlite3_reset(stmt_);
  throwSqliteError(path_, action, resultCode, message);
}

void SqliteStmt::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bound values, so they are cleared separately; a parameter not bound
  // again then counts as NULL.
  sqlite3_clear_bindings(stmt_);
}

int SqliteStmt::columnCount() const { return sqlite3_column_count(stmt_); }

QString SqliteStmt::columnName(int index) const {
  return QString::fromUtf8(sqlite3_column_name(stmt_, index));
}

QString SqliteStmt::columnDeclaredType(int index) const {
  return QString::fromUtf8(sqlite3_column_decltype(stmt_, index));
}

QVariant SqliteStmt::column(int index) const {
  // The type comes from the value in the current row, not from the column's declaration, so one
  // column can give different types on different rows.
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT:
      return columnText(index);
    case SQLITE_BLOB:
      return columnBlob(index);
    default:
      return {};
  }
}

qint64 SqliteStmt::columnInt64(int index) const { return sqlite3_column_int64(stmt_, index); }

QString SqliteStmt::columnText(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // The byte count is asked for after sqlite3_column_text, which may convert the value to UTF-8
  // and so change its length. NULL gives a null pointer and length 0, hence a null string.
  return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, index));
}

QByteArray SqliteStmt::columnBlob(int index) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
  // The bytes are copied, because SQLite's pointer is valid only until the next step, reset or
  // finalise.
  return QByteArray(data, sqlite3_column_bytes(stmt_, index));
}

// --- SqliteDb ---------------------------------------------------------------

SqliteDb::~SqliteDb() { close(); }

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
  if (this != &other) {
    // Closes the connection held so far before taking over the other one, which is left not open.
    close();
    db_ = std::exchange(other.db_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void SqliteDb::close() {
  // close_v2 also succeeds while statements are still unfinalised; their
  // owners finalise them later.
  sqlite3_close_v2(std::exchange(db_, nullptr));
}

SqliteDb SqliteDb::open(const QString& fileName, int flags, const QString& path,
                        StoreAction action) {
  // SQLite keeps statistics of its memory under a lock taken at every
  // allocation; nothing here reads them. Set before SQLite starts, once.
  static const bool noMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  Q_UNUSED(noMemoryStatistics);
  SqliteDb db;
  db.path_ = path;
  const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db.db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, and its message must be read before close.
    // Without a handle, as when memory runs out, the message stays empty.
    const QString message = db.db_ ? QString::fromUtf8(sqlite3_errmsg(db.db_)) : QString();
    db.close();
    throwSqliteError(path, action, rc, message);
  }
  // Files come from anywhere: nothing in their schema may run code with side
  // effects, pages are checked as they are read, and the schema cannot be
  // altered behind SQLite's back.
  sqlite3_busy_timeout(db.db_, 5000);
  sqlite3_db_config(db.db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db.db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // If this throws, the destructor of db closes the connection.
  db.exec(
      QStringLiteral("PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;"),
      action);
  return db;
}

SqliteStmt SqliteDb::prepare(const QString& sql, StoreAction action) const {
  sqlite3_stmt* stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  // The tail is not asked for, so only the first statement in sql is prepared; exec runs them all.
  const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(action, rc);
  }
  return SqliteStmt(db_, stmt, path_);
}

void SqliteDb::exec(const QString& sql, StoreAction action) const {
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(action, rc);
}

qint64 SqliteDb::queryInt(const QString& sql, StoreAction action) const {
  SqliteStmt stmt = prepare(sql, action);
  // No row gives 0, which a caller cannot tell from a result of 0.
  return stmt.step(action) ? stmt.columnInt64(0) : 0;
}

void SqliteDb::fail(StoreAction action, int resultCode) const {
  throwSqliteError(path_, action, resultCode, QString::fromUtf8(sqlite3_errmsg(db_)));
}

void SqliteDb::rollback() const noexcept {
  // Autocommit is off only inside a transaction. SQLite may already have rolled back by itself
  // after an error such as a full disk, and then nothing is left to undo. The result is ignored so
  // that writeTransaction rethrows the first error.
  if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}
