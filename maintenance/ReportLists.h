#pragma once

#include <QString>
#include <QStringList>

class TSession;

// The choices the report windows offer, read from the data folder `folder`.
// Both throw StoreError.

// Every book name that has results, each once, ascending: the reports' book
// list query (ReportQueries::bookList), run as it stands.
QStringList readBookNamesWithResults(TSession& session, const QString& folder);

// Every user name, ascending.
QStringList readUserNames(TSession& session, const QString& folder);

// `bookName` as Krecord.DB stores it (cut to the column's capacity), so that
// the current book is found among the names results carry.
QString storedBookName(const QString& bookName);
