#pragma once

#include <QString>

#include "FinishedQuiz.h"

class TSession;

// Where a finished quiz to be stored comes from.
enum class QuizOrigin {
  // Kept pending: it may have been stored just before the program was
  // killed, and is looked for first.
  Pending,
  // Finished a moment ago and never stored: it cannot be there, and the
  // look among all results of its book is saved.
  JustFinished,
};

// Stores `quiz` in the data folder `dataFolder`: its result row in
// "Krecord.DB" (UserID, the book name cut to the column's capacity by the
// store, the rate and the time) and its answers in "Kanswer.DB" (made when
// first needed), linked to the row by UserID, BookName and EDate. Both are
// written in one transaction across the two files: a kill leaves both or
// neither. For a quiz kept pending nothing is written when a result row with
// the same four values, the time to the millisecond, is there already (the
// look is part of the transaction): a result stored just before the program
// was killed is thereby never stored twice, nor are its answers. A review
// (quiz.isReview()) stores its answers alone, marked as a review's, and no
// result row; it is there already when an answer of a review with its
// UserID, BookName and EDate is. Returns false when the row was there
// already. Throws StoreError, and then nothing
// is left behind in either file.
bool storeFinishedQuiz(TSession& session, const QString& dataFolder, const FinishedQuiz& quiz,
                       QuizOrigin origin = QuizOrigin::Pending);

// Stores `quizzes`, kept pending, as storeFinishedQuiz does but all in one
// transaction: a result whose identical row is there already is left out,
// and on a StoreError nothing of them is written. Returns how many were
// written.
int storeFinishedQuizzes(TSession& session, const QString& dataFolder,
                         const QList<FinishedQuiz>& quizzes);
