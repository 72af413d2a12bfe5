#include "BookRows.h"

#include <QFileInfo>

#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TestDataFolder.h"

QList<QStringList> bookRows(const QString& bookPath) {
  TSession session;
  session.AddPassword(TestDataFolder::wordHash());
  TDatabase database(session);
  database.setPath(QFileInfo(bookPath).absolutePath());
  database.Open();
  TTable table(database);
  table.TableName = QFileInfo(bookPath).fileName();
  table.ReadOnly = true;
  table.Open();
  QList<QStringList> rows;
  for (; !table.IsEmpty() && !table.Eof(); table.Next()) {
    QStringList row;
    for (int i = 0; i < table.Fields().size(); ++i) row << table.AsString(i);
    rows << row;
  }
  return rows;
}
