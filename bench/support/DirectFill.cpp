/*
 * Inserts many rows into an existing SQLite file with one prepared statement inside one
 * transaction. Any SQLite error ends the process before COMMIT, and SQLite then rolls the
 * unfinished transaction back.
 */
#include "DirectFill.h"

#include <cstdio>
#include <cstdlib>

namespace DirectFill {
namespace {

void check(sqlite3* db, int code, const QString& path) {
  if (code == SQLITE_OK || code == SQLITE_DONE) return;
  std::fprintf(stderr, "%s: %s\n", qPrintable(path), sqlite3_errmsg(db));
  std::exit(1);
}

}  // namespace

void fill(const QString& path, const char* insertSql, int rows,
          const std::function<void(sqlite3_stmt*, int)>& bind) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
  check(db, sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), path);
  // A large cache keeps the index inserts in memory; neither setting is kept
  // in the file.
  check(db, sqlite3_exec(db, "PRAGMA cache_size=-262144; BEGIN", nullptr, nullptr, nullptr), path);
  sqlite3_stmt* stmt = nullptr;
  check(db, sqlite3_prepare_v2(db, insertSql, -1, &stmt, nullptr), path);
  for (int i = 0; i < rows; ++i) {
    bind(stmt, i);
    check(db, sqlite3_step(stmt), path);
    // A reset keeps the old bindings, so `bind` has to set every parameter that changes between
    // rows.
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), path);
  sqlite3_close(db);
}

void bindText(sqlite3_stmt* stmt, int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is gone before the statement is
  // stepped.
  sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace DirectFill
