#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <vector>

#include "Fsrs.h"

// What the model holds of one learner's memory of the questions of one book,
// replayed from the answers the learner gave: every kept answer is a review,
// a right answer Good and a wrong one Again, on the day it was given.
//
// Three choices mean a right answer may be a lucky guess (1 in 3 when the
// answer is not recalled at all). The model still takes it as Good: one
// answer cannot tell a guess from knowledge, and grading it lower would make
// every known answer come back too soon. A guess is caught by the next
// review instead: a wrong answer then is Again, which brings the question
// back the next day. Where the chance of a right answer is wanted (the share
// of a class expected to answer right), it counts the guess in:
// chanceRight(R) = R + (1 - R) / 3.

namespace Review {

// The number of answers a question offers, which makes a guess right 1 in 3.
inline constexpr int kChoices = 3;

Fsrs::Grade gradeOf(bool right);

// The chance that a question recalled with probability `retrievability` is
// answered right, guesses counted.
double chanceRight(double retrievability);

// One kept answer, as the model needs it.
struct ReviewAnswer {
  qint64 questionId = 0;
  QDateTime when;
  bool right = false;
};

// One kept answer with its local day and time of day taken apart, as the
// replay orders answers.
struct TimedAnswer {
  qint64 day = 0;  // the Julian day
  int msecs = 0;   // since the start of the day
  qint64 questionId = 0;
  bool right = false;
};

// One question's memory after the answers replayed so far.
struct QuestionMemory {
  Fsrs::MemoryState state;
  QDate lastReview;
  int reviews = 0;
};

// A question that has come due for review.
struct DueQuestion {
  qint64 questionId = 0;
  double retrievability = 0;  // on the day asked for
  QDate due;                  // the day it came due
};

class LearnerMemory {
 public:
  explicit LearnerMemory(const Fsrs::Model& model = Fsrs::Model());

  // Replays `answers` in the order they were given (by their local time;
  // answers of one time in the order they come).
  void replay(const QList<ReviewAnswer>& answers);
  // The same with the days and times taken apart already (once per quiz by
  // a reader, whose answers share their quiz's time); answers that come in
  // the order given, as a reader finds them, are not sorted again.
  void replay(std::vector<TimedAnswer> answers);
  // Adds one answer given after every answer replayed so far.
  void add(qint64 questionId, const QDate& day, bool right);

  const QHash<qint64, QuestionMemory>& questions() const { return questions_; }

  // The day a question answered before comes due: its last review plus the
  // model's interval. Invalid for a question never answered.
  QDate dueDay(qint64 questionId) const;
  // The chance of recalling the question on `day`; 0 for one never answered.
  double retrievabilityOn(qint64 questionId, const QDate& day) const;

  // The questions due on `day` (their due day on or before it), the lowest
  // retrievability first (then the question id), at most `limit` of them.
  // Questions never answered are not due: a quiz brings them first.
  QList<DueQuestion> dueOn(const QDate& day, int limit) const;

 private:
  Fsrs::Model model_;
  QHash<qint64, QuestionMemory> questions_;
};

}  // namespace Review
