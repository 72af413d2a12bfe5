#pragma once

#include <QList>
#include <QString>

#include "SqliteDb.h"
#include "TableLayout.h"

class TSession;

enum class TableAccess { ReadOnly, ReadWrite };

// A checked connection to one table file, with the columns it declares.
struct TableConnection {
  SqliteDb db;
  QList<FieldDef> fields;
  bool isProtected = false;
};

// Opens the table file at `path` without ever creating it, and checks that
// it is one of our tables (application id, format version, a `data` table of
// known column kinds) and, when it is protected, that one of `session`'s
// passwords opens it. The checks run on a read-only connection; only a file
// that passes them is opened for writing. Throws StoreError naming `path`
// and the cause; a refused file is never written to.
TableConnection openTableFile(const QString& path, TableAccess access, const TSession& session);
