#pragma once

#include <QDateTime>
#include <QString>

class TSession;

// Appends one result row to "Krecord.db" in `exeFolder`: the user, the book
// name (cut to the column's capacity by the store), the rate and the time.
// The row is posted in one transaction: when anything fails, StoreError is
// thrown and no row is left behind.
void storeResult(TSession& session, const QString& exeFolder, qint64 userId,
                 const QString& bookName, double rate, const QDateTime& when);
