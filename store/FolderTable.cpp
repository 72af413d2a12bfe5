/*
 * Opens the folder connection first and the table on it second; if either step throws, the members
 * already built are destroyed in reverse order, table before connection.
 */
#include "FolderTable.h"

#include <QFileInfo>

FolderTable::FolderTable(TSession& session, const QString& folder, const QString& fileName,
                         Access access, const QString& indexName)
    : database_(session), table_(database_) {
  database_.setPath(folder);
  database_.Open();
  table_.TableName = fileName;
  table_.ReadOnly = access == Access::ReadOnly;
  table_.IndexName = indexName;
  table_.Open();
}

FolderTable FolderTable::atPath(TSession& session, const QString& path, Access access) {
  const QFileInfo file(path);
  return FolderTable(session, file.absolutePath(), file.fileName(), access);
}
