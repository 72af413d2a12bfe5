#pragma once

#include <QByteArray>
#include <QString>

#include "TableLayout.h"

class TSession;

// Whole-file operations on table files: creating them, checking that a file
// is one of ours, and (re)protecting them with a password.
namespace TableFile {

// The fixed PRAGMA application_id of our tables and the format version kept
// in PRAGMA user_version.
constexpr int kApplicationId = 0x4B525442;  // "KRTB"
constexpr int kFormatVersion = 1;

// Creates a new, empty table file at `path` with `layout`. When the layout is
// protected, `password` must not be empty. Throws StoreError when the file
// exists already or cannot be written.
void create(const QString& path, const TableLayout& layout, const QByteArray& password = {});

// Replaces the protection of an existing protected table: the file must open
// with `session`'s passwords; afterwards it opens with `newPassword` instead.
void reprotect(const QString& path, TSession& session, const QByteArray& newPassword);

// Finds `fileName` in `folder` without regard to letter case. Returns the
// full path of the matching file, or an empty string when none exists.
QString resolve(const QString& folder, const QString& fileName);

}  // namespace TableFile
