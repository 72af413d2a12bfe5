/*
 * Merges repeated server readings into one map of quizzes and derives the teacher's rows from it
 * on demand. reset() starts from a full reading and goes through update(), which adds later
 * readings to what is held. learners() and questions() count afresh from that map at each call, so
 * there are no running totals to keep in step.
 */
#include "LiveClass.h"

#include <algorithm>

namespace Live {

QString LearnerRow::progress() const {
  return QStringLiteral("%1 / %2").arg(answered).arg(questionCount);
}

std::optional<double> QuestionRow::rightPercent() const {
  if (answered == 0) return std::nullopt;
  return 100.0 * right / answered;
}

void ClassState::reset(const QList<BookQuestion>& questions, const QList<Quiz>& quizzes) {
  book_ = questions;
  quizzes_.clear();
  update(quizzes);
}

bool ClassState::update(const QList<Quiz>& quizzes) {
  bool news = false;
  for (const Quiz& quiz : quizzes) {
    const auto known = quizzes_.constFind(quiz.quizId);
    if (known == quizzes_.constEnd()) {
      quizzes_.insert(quiz.quizId, quiz);
      news = true;
      continue;
    }
    Quiz merged = quiz;
    merged.answers = known->answers;
    merged.answers.insert(quiz.answers);
    // News is judged by size and rate: with places 1 and 2 held, a reading that brings 3 counts,
    // one that brings only 2 again does not. The comparison must come before the insert below,
    // which overwrites the entry `known` points to.
    news = news || merged.answers.size() > known->answers.size() || merged.rate != known->rate;
    quizzes_.insert(quiz.quizId, merged);
  }
  return news;
}

bool ClassState::finished(qint64 quizId) const {
  const auto known = quizzes_.constFind(quizId);
  return known != quizzes_.constEnd() && known->rate.has_value();
}

int ClassState::lastPlace(qint64 quizId) const {
  const auto known = quizzes_.constFind(quizId);
  return known == quizzes_.constEnd() || known->answers.isEmpty() ? 0 : known->answers.lastKey();
}

int ClassState::answerCount() const {
  int count = 0;
  for (const Quiz& quiz : quizzes_) count += static_cast<int>(quiz.answers.size());
  return count;
}

QList<LearnerRow> ClassState::learners(const QDateTime& now, int idleSeconds) const {
  // A learner who started again is shown by the latest quiz.
  QMap<QString, const Quiz*> latest;
  for (const Quiz& quiz : quizzes_) {
    const Quiz*& kept = latest[quiz.userName];
    // A new name gets a null pointer from latest[], so its first quiz is taken. Equal start times
    // are settled by the higher quizId, since the hash has no fixed order.
    if (!kept || std::pair(quiz.started, quiz.quizId) > std::pair(kept->started, kept->quizId))
      kept = &quiz;
  }
  QList<LearnerRow> rows;
  for (const Quiz* quiz : latest) {
    LearnerRow row;
    row.userName = quiz->userName;
    row.answered = static_cast<int>(quiz->answers.size());
    row.questionCount = quiz->questionCount;
    row.right = static_cast<int>(std::count_if(quiz->answers.cbegin(), quiz->answers.cend(),
                                               [](const Answer& a) { return a.right; }));
    row.finished = quiz->rate.has_value();
    row.rate = quiz->rate;
    const QDateTime last = quiz->answers.isEmpty() ? quiz->started : quiz->answers.last().answered;
    // A `now` slightly before the last answer, as with an estimated clock, counts as 0 seconds.
    row.secondsSinceAnswer = std::max<qint64>(0, last.secsTo(now));
    row.idle = !row.finished && row.secondsSinceAnswer > idleSeconds;
    rows.append(row);
  }
  return rows;
}

QList<QuestionRow> ClassState::questions() const {
  QList<QuestionRow> rows;
  QHash<qint64, qsizetype> index;
  for (const BookQuestion& q : book_) {
    index.insert(q.questionId, rows.size());
    rows.append({q.questionId, q.question, q.mistake1, q.mistake2});
  }
  QList<const Quiz*> ordered;
  for (const Quiz& quiz : quizzes_) ordered.append(&quiz);
  // Questions outside the book get their rows in the order met, so sorting makes that order, and
  // the text kept for them, independent of the hash.
  std::sort(ordered.begin(), ordered.end(),
            [](const Quiz* a, const Quiz* b) { return a->quizId < b->quizId; });
  for (const Quiz* quiz : ordered) {
    for (const Answer& answer : quiz->answers) {
      auto found = index.constFind(answer.questionId);
      if (found == index.constEnd()) {
        found = index.insert(answer.questionId, rows.size());
        rows.append({answer.questionId, answer.question, {}, {}});
      }
      // Taken only after the append above, which may move the rows; for the same reason `index`
      // holds positions.
      QuestionRow& row = rows[*found];
      ++row.answered;
      row.right += answer.right;
      row.mistake1Chosen += answer.chosenAnswer == QLatin1String("Mistake1");
      row.mistake2Chosen += answer.chosenAnswer == QLatin1String("Mistake2");
    }
  }
  return rows;
}

}  // namespace Live
