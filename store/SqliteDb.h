#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

#include "StoreError.h"

// Builds the store's error for `path` from an SQLite result code: the one
// place where the engine's failures are given a cause.
[[noreturn]] void throwSqliteError(const QString& path, StoreAction action, int resultCode,
                                   const QString& sqliteMessage = {});

// An owned prepared statement. Values are bound and read as QVariants whose
// type follows SQLite's storage class (null, qint64, double, QString,
// QByteArray).
class SqliteStmt {
 public:
  SqliteStmt() = default;
  SqliteStmt(sqlite3* db, sqlite3_stmt* stmt, QString path)
      : db_(db), stmt_(stmt), path_(std::move(path)) {}
  ~SqliteStmt();
  SqliteStmt(SqliteStmt&& other) noexcept;
  SqliteStmt& operator=(SqliteStmt&& other) noexcept;
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;

  bool valid() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  void bind(int index, const QVariant& value);
  // Binds a named parameter (":name") when the text has it; ignored otherwise.
  void bind(const char* name, const QVariant& value);

  // Runs one step: true when a row is ready, false when done. Throws
  // StoreError worded for `action`; the statement is reset on failure.
  bool step(StoreAction action);
  // Ends the statement's run so that it holds no read transaction, and
  // clears its bindings.
  void reset();

  int columnCount() const;
  QString columnName(int index) const;
  QString columnDeclaredType(int index) const;
  QVariant column(int index) const;
  qint64 columnInt64(int index) const;
  QString columnText(int index) const;
  QByteArray columnBlob(int index) const;

 private:
  [[noreturn]] void fail(StoreAction action, int resultCode) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  QString path_;  // names the file in errors
};

// An owned connection to one file (or to memory), with the path used in
// error messages.
class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(SqliteDb&& other) noexcept;
  SqliteDb& operator=(SqliteDb&& other) noexcept;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens `fileName` (a path, ":memory:" or a "file:" URI) with the given
  // sqlite3_open_v2 flags; `path` names it in messages. Applies the settings
  // every connection to an untrusted file needs.
  static SqliteDb open(const QString& fileName, int flags, const QString& path, StoreAction action);

  bool isOpen() const { return db_ != nullptr; }
  sqlite3* get() const { return db_; }
  const QString& path() const { return path_; }
  void close();

  SqliteStmt prepare(const QString& sql, StoreAction action) const;
  // Runs SQL text without results (may hold several statements).
  void exec(const QString& sql, StoreAction action) const;
  // Runs a statement that yields one integer (e.g. a PRAGMA).
  qint64 queryInt(const QString& sql, StoreAction action) const;

  [[noreturn]] void fail(StoreAction action, int resultCode) const;

  // Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolling back when it or
  // the commit throws, so a failed write leaves the file as it was.
  template <typename Body>
  void writeTransaction(Body&& body, StoreAction action = StoreAction::Write) const {
    exec(QStringLiteral("BEGIN IMMEDIATE"), action);
    try {
      body();
      exec(QStringLiteral("COMMIT"), action);
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  void rollback() const noexcept;

  sqlite3* db_ = nullptr;
  QString path_;
};

// Quotes an identifier for SQL text ("a""b").
QString quoteIdentifier(const QString& name);
