#pragma once

#include <QByteArray>
#include <QString>

#include "TableLayout.h"

class TSession;

// Whole-file operations on table files: creating them, checking that a file
// is one of ours, and (re)protecting them with a password.
namespace TableFile {

// The PRAGMA application_id of our tables. A protected table of the current
// format says so in its header as well as by its protection, so that
// removing the protection from a book is seen.
constexpr int kApplicationId = 0x4B525442;           // "KRTB"
constexpr int kProtectedApplicationId = 0x4B525450;  // "KRTP"

// The format version kept in PRAGMA user_version. Files of the first format
// still open as they always did: protected when they hold a protection
// table, which is not bound to the file. Files of the current format bind
// the protection to the file it was made for; every file made or protected
// anew is of the current format.
constexpr int kFirstFormatVersion = 1;
constexpr int kFormatVersion = 2;

// Creates a new, empty table file at `path` with `layout`. When the layout is
// protected, `password` must not be empty. Throws StoreError when the file
// exists already or cannot be written.
void create(const QString& path, const TableLayout& layout, const QByteArray& password = {});

// Replaces the protection of an existing protected table: the file must open
// with `session`'s passwords; afterwards it opens with `newPassword` instead.
// The file gets a fresh identity (or `identity`, when given: see
// TableProtection::store) and the current format.
void reprotect(const QString& path, TSession& session, const QByteArray& newPassword,
               const QByteArray& identity = {});

// The protection of the table at `path`, which must open with `session`'s
// passwords (read only): the password that opens it, and its identity (empty
// for a file of the first format). Throws StoreError, NotProtected for a
// table that is not protected.
struct Protection {
  QByteArray password;
  QByteArray identity;
};
Protection protection(const QString& path, const TSession& session);

// Copies the table file `source`, which must open with `session`'s
// passwords, to `target` as a table of its own: a protected copy gets a
// fresh identity, protected by the password that opens `source`, so that it
// shares no protection with it. The copy is made in a private folder and put
// in place with SafeFile, so `target` is replaced whole or left as it was.
// Throws StoreError.
void copyAsNew(const QString& source, const QString& target, const TSession& session);

// Finds `fileName` in `folder` without regard to letter case. Returns the
// full path of the matching file, or an empty string when none exists.
QString resolve(const QString& folder, const QString& fileName);

}  // namespace TableFile
