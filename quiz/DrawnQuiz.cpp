/*
 * Makes a quiz's source from a book: a live cursor when all questions are asked, otherwise a fixed
 * list copied at the start.
 */
#include "DrawnQuiz.h"

#include "BookBulk.h"
#include "BookDraw.h"
#include "BookPath.h"
#include "BookQuizSource.h"
#include "LocalQuizSource.h"
#include "QuestionDraw.h"

std::unique_ptr<QuizSource> makeBookQuizSource(TSession& session, const QString& bookPath,
                                               const QString& bookName, std::mt19937_64& random) {
  const QString table = bookTablePath(bookPath);
  const DrawSettings settings = BookDraw::read(table, session);
  if (settings.drawsAll()) return std::make_unique<BookQuizSource>(session, bookPath, bookName);

  const QList<BookBulk::Row> rows = BookBulk::readRows(table, session);
  QList<BookBulk::Row> drawn;
  // The draw gives places in `rows`, counted from 0, not QuestionIDs, which may have gaps.
  for (const qint64 place : drawQuestions(rows.size(), settings, random))
    drawn.append(rows.at(place));
  return std::make_unique<QuestionListSource>(std::move(drawn));
}

std::unique_ptr<QuizSource> makeBookQuizSource(TSession& session, const QString& bookPath,
                                               const QString& bookName) {
  // Static, so later quizzes go on with the same sequence instead of seeding again. Drawing
  // changes it without a lock, so calls must not overlap on several threads.
  static std::mt19937_64 random{std::random_device{}()};
  return makeBookQuizSource(session, bookPath, bookName, random);
}
