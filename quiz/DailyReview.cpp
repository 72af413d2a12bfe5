/*
 * Matches the learner's due questions with the rows the book holds now, and words the boxes shown
 * before and after the review.
 */
#include "DailyReview.h"

#include <QHash>
#include <limits>

#include "MemoryReader.h"

namespace DailyReview {

QList<BookBulk::Row> dueQuestions(TSession& session, const QString& dataFolder, qint64 userId,
                                  const QString& bookPath, const QString& bookName, int limit,
                                  const QDate& today) {
  if (limit <= 0) return {};
  // Asks for the whole due list, not just `limit` questions, since some may be gone from the book.
  // With limit 2 and questions 7, 9 and 4 due, of which 9 was deleted, the loop below still
  // returns 7 and 4.
  const QList<Review::DueQuestion> due = MemoryReader::read(dataFolder, userId, bookName, session)
                                             .dueOn(today, std::numeric_limits<int>::max());
  if (due.isEmpty()) return {};
  QHash<qint64, BookBulk::Row> book;
  for (BookBulk::Row& row : BookBulk::readRows(bookPath, session)) book.insert(row.id, row);
  QList<BookBulk::Row> asked;
  // Walks the due list rather than the hash, which has no order of its own, so the most urgent
  // questions stay first.
  for (const Review::DueQuestion& question : due) {
    if (asked.size() >= limit) break;
    if (const auto found = book.constFind(question.questionId); found != book.cend())
      asked.append(*found);
  }
  return asked;
}

QString offerText(qsizetype count) {
  return QStringLiteral(
             "これまでの解答から、今日復習すると良い問題が %1 問あります。\n"
             "先に「今日の復習」をしますか？ (「いいえ」で問題集を始めます。"
             "復習の結果は成績に入りません)")
      .arg(count);
}

QString endText(const QString& rate) {
  return QStringLiteral("今日の復習は終わりです。\nこの復習の正解率は ") + rate +
         QStringLiteral("% でした。(復習の結果は成績に入りません)");
}

}  // namespace DailyReview
