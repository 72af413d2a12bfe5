#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "RecordedAnswers.h"

class TSession;

// Reading the answers the data folder keeps of every quiz: the one place the
// analyses and a learner's history get answers from. Only the learner's
// memory reads the answers of reviews too; everything else reads answers
// through their results, which reviews do not have.
namespace AnswerRecords {

struct BookAnswers {
  bool kept = false;  // the data folder keeps answers at all
  QList<RecordedQuiz> quizzes;
};

struct QuizAnswers {
  bool kept = false;  // answers of this result were kept
  QList<RecordedAnswer> answers;
};

// Hands every quiz of the book named `bookName` with its kept answers to
// `each`, one at a time and none kept, in the order the results were stored
// (by their time, then user), each quiz's answers in the order of the book.
// When `eachReview` is given, every answer of the book's reviews is handed
// to it first, before any quiz, in the order stored: they are found by the
// same sweep of the book's answers. The rows are read in one read
// transaction (BookAnswerRows): `each` must not wait on the user. On a
// table sorted by book (AnswerSorting) the book's answers are read in one
// sweep of the file. False when the data folder keeps no answers.
// Throws StoreError when the answers cannot be read.
bool forEachBookQuiz(const QString& dataFolder, const QString& bookName, TSession& session,
                     const std::function<void(const RecordedQuiz&)>& each,
                     const std::function<void(const ReviewedAnswer&)>& eachReview = {});

// Every kept answer given to the book, as forEachBookQuiz gives them, held
// at once. Throws StoreError when the answers cannot be read.
BookAnswers readBookAnswers(const QString& dataFolder, const QString& bookName, TSession& session);

// One answer a learner gave, as the memory model replays it: the question,
// the time the quiz that asked it was stored, and whether it was right.
struct LearnerAnswer {
  qint64 questionId = 0;
  QDateTime when;
  bool right = false;
};

// Every answer the learner `userId` gave to the book named `bookName`, in
// quizzes and in reviews, in no particular order, handed to `each` one at a time from one read
// transaction. False when the data folder keeps no answers. Throws
// StoreError when the answers cannot be read.
bool forEachLearnerAnswer(const QString& dataFolder, qint64 userId, const QString& bookName,
                          TSession& session, const std::function<void(const LearnerAnswer&)>& each);

// The answers of the quiz that stored `result`, in the order they were
// given; not kept when it has none (a result stored before answers were
// kept, or by an older version). Throws StoreError.
QuizAnswers readQuizAnswers(const QString& dataFolder, const ResultKey& result, TSession& session);

}  // namespace AnswerRecords
