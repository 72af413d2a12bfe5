#pragma once

#include <QString>

#include "FinishedQuiz.h"

class TSession;

// Stores the result row of `quiz` in "Krecord.DB" of `dataFolder` (UserID,
// the book name cut to the column's capacity by the store, the rate and the
// time), unless a row with the same four values, the time to the
// millisecond, is there already: a result kept pending that was stored just
// before the program was killed is thereby never stored twice. The check
// and the insert are one write transaction. Returns false when the row was
// there already. Throws StoreError, and then no row is left behind.
bool storeFinishedQuiz(TSession& session, const QString& dataFolder, const FinishedQuiz& quiz);
