#include "ResultStore.h"

#include "TDatabase.h"
#include "TTable.h"
#include "TableLayout.h"

void storeResult(TSession& session, const QString& exeFolder, qint64 userId,
                 const QString& bookName, double rate, const QDateTime& when) {
  TDatabase database(session);
  database.setPath(exeFolder);
  database.Open();
  TTable results(database);
  results.TableName = QStringLiteral("Krecord.db");
  results.Open();
  results.Insert();
  results.SetField(Col::UserID, userId);
  results.SetField(Col::BookName, bookName);
  results.SetField(Col::Rate, rate);
  results.SetField(Col::EDate, when);
  results.Post();
  // Leaving the scope closes the table (dropping an unposted row) and the
  // connection.
}
