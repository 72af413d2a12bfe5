#pragma once

#include <QString>

class TSession;

// The UserID of `name` in "Kuser.DB" of `dataFolder`, adding the name as a
// new user when it is not there yet. The store cuts the name to the column's
// capacity both as a key and when stored, so names equal in that prefix are
// one user. A name with a character TextRules refuses in names is refused
// (StoreCause::Refused) before the table is opened. Throws StoreError.
qint64 userIdFor(TSession& session, const QString& dataFolder, const QString& name);
