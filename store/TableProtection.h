#pragma once

#include <QByteArray>
#include <QStringList>

class SqliteDb;
class TSession;

// The password protection of a table file: a second small table named
// `protection` with one row holding a random salt and a keyed hash of the
// password. The password itself is never stored. Unprotected tables have no
// such table.
namespace TableProtection {

// The statements that create the tables protection keeps in a file, exactly
// as SQLite stores them, so that the schema check accepts them.
const QStringList& tableStatements();

bool isProtected(const SqliteDb& db);

// Throws StoreError (naming db.path()) unless one of `session`'s passwords
// matches the file's hash, or when the protection is damaged.
void check(const SqliteDb& db, const TSession& session);

// Writes a fresh salt and hash for `password`, creating the table when it is
// missing. Call inside a write transaction.
void store(const SqliteDb& db, const QByteArray& password);

}  // namespace TableProtection
