/*
 * Rebuilds one learner's memory of a book by feeding answers through the model in time order, with
 * one hash entry per question. Both replays end in add(), which builds each state on the one
 * before. The queries work out due days and chances from the stored state and last review, so no
 * due day is kept that could go stale.
 */
#include "LearnerMemory.h"

#include <algorithm>
#include <vector>

namespace Review {

Fsrs::Grade gradeOf(bool right) { return right ? Fsrs::Grade::Good : Fsrs::Grade::Again; }

double chanceRight(double retrievability) {
  // At a retrievability of 0.7 this gives 0.7 + 0.3 / 3 = 0.8, and at 0 it gives the bare guess,
  // 1/3.
  return retrievability + (1 - retrievability) / kChoices;
}

LearnerMemory::LearnerMemory(const Fsrs::Model& model) : model_(model) {}

void LearnerMemory::replay(const QList<ReviewAnswer>& answers) {
  std::vector<TimedAnswer> timed;
  timed.reserve(answers.size());
  for (const ReviewAnswer& answer : answers)
    timed.push_back({answer.when.date().toJulianDay(), answer.when.time().msecsSinceStartOfDay(),
                     answer.questionId, answer.right});
  replay(std::move(timed));
}

void LearnerMemory::replay(std::vector<TimedAnswer> answers) {
  // Ordered by the local day and time of day, not by QDateTime, whose
  // comparison converts both to UTC each time.
  const auto earlier = [](const TimedAnswer& a, const TimedAnswer& b) {
    return a.day != b.day ? a.day < b.day : a.msecs < b.msecs;
  };
  // The sort must be stable: answers of equal time keep their incoming order, and a different
  // order would give a different state.
  if (!std::is_sorted(answers.begin(), answers.end(), earlier))
    std::stable_sort(answers.begin(), answers.end(), earlier);
  questions_.reserve(questions_.size() + qsizetype(answers.size() / 8));
  for (const TimedAnswer& answer : answers)
    add(answer.questionId, QDate::fromJulianDay(answer.day), answer.right);
}

void LearnerMemory::add(qint64 questionId, const QDate& day, bool right) {
  auto found = questions_.find(questionId);
  if (found == questions_.end()) {
    questions_.insert(questionId, {model_.first(gradeOf(right)), day, 1});
    return;
  }
  QuestionMemory& memory = *found;
  // An answer dated before the last review counts as 0 days, the same-day case, and the line below
  // keeps lastReview from moving back.
  const int elapsed = std::max<qint64>(memory.lastReview.daysTo(day), 0);
  memory.state = model_.next(memory.state, elapsed, gradeOf(right));
  memory.lastReview = std::max(memory.lastReview, day);
  ++memory.reviews;
}

QDate LearnerMemory::dueDay(qint64 questionId) const {
  const auto found = questions_.constFind(questionId);
  if (found == questions_.cend()) return {};
  // With the default weights a first Good has stability 2.3065, so the interval is 2 days.
  return found->lastReview.addDays(model_.nextInterval(found->state.stability));
}

double LearnerMemory::retrievabilityOn(qint64 questionId, const QDate& day) const {
  const auto found = questions_.constFind(questionId);
  if (found == questions_.cend()) return 0;
  return model_.retrievability(found->lastReview.daysTo(day), found->state.stability);
}

QList<DueQuestion> LearnerMemory::dueOn(const QDate& day, int limit) const {
  QList<DueQuestion> due;
  for (auto it = questions_.cbegin(); it != questions_.cend(); ++it) {
    const QDate dueDay = it->lastReview.addDays(model_.nextInterval(it->state.stability));
    if (dueDay > day) continue;
    due.append(
        {it.key(), model_.retrievability(it->lastReview.daysTo(day), it->state.stability), dueDay});
  }
  const auto lower = [](const DueQuestion& a, const DueQuestion& b) {
    // The id breaks ties, so the result does not depend on the hash's iteration order.
    return a.retrievability != b.retrievability ? a.retrievability < b.retrievability
                                                : a.questionId < b.questionId;
  };
  const qsizetype kept = std::clamp<qsizetype>(limit, 0, due.size());
  std::partial_sort(due.begin(), due.begin() + kept, due.end(), lower);
  due.resize(kept);
  return due;
}

}  // namespace Review
