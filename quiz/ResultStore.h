#pragma once

#include <QString>

#include "FinishedQuiz.h"

class TSession;

// Stores `quiz` in the data folder `dataFolder`: its result row in
// "Krecord.DB" (UserID, the book name cut to the column's capacity by the
// store, the rate and the time) and its answers in "Kanswer.DB" (made when
// first needed), linked to the row by UserID, BookName and EDate. Both are
// written in one transaction across the two files: a kill leaves both or
// neither. Nothing is written when a result row with the same four values,
// the time to the millisecond, is there already: a result kept pending that
// was stored just before the program was killed is thereby never stored
// twice, nor are its answers. Returns false when the row was there already.
// Throws StoreError, and then nothing is left behind in either file.
bool storeFinishedQuiz(TSession& session, const QString& dataFolder, const FinishedQuiz& quiz);
