#pragma once

#include <QByteArray>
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
  // The registered password that opened the file; empty when it is not
  // protected.
  QByteArray password;

  bool isProtected() const { return !password.isEmpty(); }
};

// Opens the table file at `path` without ever creating it, and checks that
// it is one of our tables (a regular file, application id, format version, a
// schema of nothing but what the program creates, a `data` table of known
// column kinds) and, when it is protected, that one of `session`'s passwords
// opens it. Every check runs before anything is written: on a read-only
// connection, or, when a journal left by an interrupted write lies beside
// the file, on a private copy of both, so that the journal is rolled back
// into the file only once the file is known to be ours. Throws StoreError
// naming `path` and the cause; a refused file and its journal are never
// written to.
TableConnection openTableFile(const QString& path, TableAccess access, const TSession& session);
