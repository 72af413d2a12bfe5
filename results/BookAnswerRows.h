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
// the table's order. Answers without a result (a review's) are left out.
namespace BookAnswerRows {

// Hands each row to `each` from one read transaction over both tables;
// `answerPath` is the answers table of `dataFolder`. Throws StoreError.
void forEach(const QString& dataFolder, const QString& answerPath, const QString& bookName,
             const TSession& session, const std::function<void(const QList<QVariant>&)>& each);

}  // namespace BookAnswerRows
