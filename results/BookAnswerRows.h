#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class TSession;

// The rows of one book's quizzes as AnswerRecords reads them: each answer of
// the book joined to its result (UserID, BookName, EDate, Rate of
// Krecord.DB, then QuestionID, Question, Correct, Mistake1, Mistake2,
// Choice, Button, Seconds, QuestionNo of Kanswer.DB), the results in the
// order they were stored (their time, then user), each result's answers in
// the table's order. Answers without a result (a review's) are no rows.
namespace BookAnswerRows {

// An answer of a review of the book (今日の復習), which has no result: the
// learner, the time as stored, the question and the stored Choice.
struct ReviewRow {
  qint64 userId = 0;
  QString when;
  qint64 questionId = 0;
  qint64 choice = 0;
};

// Hands each row to `each` from one read transaction over both tables;
// `answerPath` is the answers table of `dataFolder`. When `eachReview` is
// given, the answers of the book's reviews are handed to it first, before
// any row, in the table's order: they are found by the same sweep of the
// book's answers that locates its quizzes. Throws StoreError.
void forEach(const QString& dataFolder, const QString& answerPath, const QString& bookName,
             const TSession& session, const std::function<void(const QList<QVariant>&)>& each,
             const std::function<void(const ReviewRow&)>& eachReview = {});

}  // namespace BookAnswerRows
