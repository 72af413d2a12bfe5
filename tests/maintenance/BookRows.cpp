/*
 * Reads a book through a read-only FolderTable and turns each record into strings.
 */
#include "BookRows.h"

#include <QFileInfo>

#include "FolderTable.h"
#include "TSession.h"
#include "TTable.h"
#include "TestDataFolder.h"

QList<QStringList> bookRows(const QString& bookPath) {
  TSession session;
  session.AddPassword(TestDataFolder::wordHash());
  FolderTable opened = FolderTable::atPath(session, bookPath, FolderTable::Access::ReadOnly);
  TTable& table = opened.table();
  QList<QStringList> rows;
  // IsEmpty is tested as well as Eof, so an empty table gives an empty list.
  for (; !table.IsEmpty() && !table.Eof(); table.Next()) {
    QStringList row;
    for (int i = 0; i < table.Fields().size(); ++i) row << table.AsString(i);
    rows << row;
  }
  return rows;
}
