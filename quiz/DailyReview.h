#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "BookBulk.h"

class TSession;

// 今日の復習: the questions of the current book that have come due for the
// logged-in learner by the memory model over every answer the data folder
// keeps of the learner's quizzes and reviews of that book, asked again in
// the quiz window. Its answers are kept as a review's, which stores no
// result and counts in no rate, ranking or analysis.
namespace DailyReview {

// The window's and the boxes' name for it.
inline const QString kTitle = QStringLiteral("今日の復習");

// The questions due on `today` for `userId`, the lowest retrievability
// first, at most `limit`, as the book at `bookPath` holds them now: a
// question deleted from the book since it was answered is left out, and the
// next due one takes its place. Throws StoreError when the answers or the
// book cannot be read.
QList<BookBulk::Row> dueQuestions(TSession& session, const QString& dataFolder, qint64 userId,
                                  const QString& bookPath, const QString& bookName, int limit,
                                  const QDate& today);

// What the learner is asked at the start of a quiz when `count` questions
// are due.
QString offerText(qsizetype count);
// What the learner is told at the end, with the rate of this review.
QString endText(const QString& rate);

}  // namespace DailyReview
