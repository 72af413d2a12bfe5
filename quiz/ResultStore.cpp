#include "ResultStore.h"

#include "FolderTable.h"
#include "TableLayout.h"

void storeResult(TSession& session, const QString& exeFolder, qint64 userId,
                 const QString& bookName, double rate, const QDateTime& when) {
  FolderTable opened(session, exeFolder, QStringLiteral("Krecord.db"),
                     FolderTable::Access::Editable);
  TTable& results = opened.table();
  results.Insert();
  results.SetField(Col::UserID, userId);
  results.SetField(Col::BookName, bookName);
  results.SetField(Col::Rate, rate);
  results.SetField(Col::EDate, when);
  results.Post();
  // Leaving the scope closes the table (dropping an unposted row) and the
  // connection.
}
