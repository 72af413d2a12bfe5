#pragma once

#include <QString>

#include "TDatabase.h"
#include "TTable.h"

class TSession;

// A table opened through a connection to its folder, the way every operation
// of the program opens one. Destroying it closes the table, then the
// connection, also when the operation ends by an error.
class FolderTable {
 public:
  enum class Access { ReadOnly, Editable };

  // Opens `fileName` (letter case ignored) in `folder`; throws StoreError.
  FolderTable(TSession& session, const QString& folder, const QString& fileName, Access access,
              const QString& indexName = {});
  // The table file at `path`, opened in its own folder.
  static FolderTable atPath(TSession& session, const QString& path, Access access);

  FolderTable(const FolderTable&) = delete;
  FolderTable& operator=(const FolderTable&) = delete;

  TTable& table() { return table_; }
  TTable* operator->() { return &table_; }

 private:
  TDatabase database_;
  TTable table_;
};
