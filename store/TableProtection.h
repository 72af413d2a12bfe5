#pragma once

#include <QByteArray>
#include <QStringList>

class SqliteDb;
class TSession;

// The password protection of a table file: a small table named `protection`
// with one row holding a salt and a keyed hash of the password. The password
// itself is never stored. Unprotected tables have no such table.
//
// In the current format the protection is bound to its file: the file keeps
// a random identity in a table of its own (`identity`), the protection's salt
// is that identity, and the header marks the file as protected. A protection
// table copied from another book carries the other book's identity, and a
// book whose protection was removed is still marked protected; both are
// refused. Anyone who can write the file can still copy the identity along
// with the protection or rewrite the header: this binds, it does not seal.
namespace TableProtection {

// The statements that create the tables protection keeps in a file, exactly
// as SQLite stores them, so that the schema check accepts them.
const QStringList& tableStatements();

// How the file's header says whether it is protected.
enum class Marking {
  ByTable,      // first format: protected when it holds a protection table
  Protected,    // current format, marked protected
  Unprotected,  // current format, not protected
};

// Checks the protection the file's marking calls for. Returns the registered
// password of `session` that opens the file, or an empty array for an
// unprotected file. Throws StoreError (naming db.path()): ProtectionDamaged
// when the protection is missing, damaged or not the file's own, NoPassword
// or WrongPassword when no registered password opens it.
QByteArray check(const SqliteDb& db, const TSession& session, Marking marking);

// The number of bytes of a file's identity.
constexpr int kIdentityBytes = 32;

// Protects the file with `password` in the current format: a fresh random
// identity (or `identity`, kIdentityBytes long, when given), the protection
// bound to it, and the header marked protected. Replaces any protection the
// file had. Call inside a write transaction.
void store(const SqliteDb& db, const QByteArray& password, const QByteArray& identity = {});

// The file's identity; empty when it has none (unprotected, or protected in
// the first format). Call after check().
QByteArray identity(const SqliteDb& db);

}  // namespace TableProtection
