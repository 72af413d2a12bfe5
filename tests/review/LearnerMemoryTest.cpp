#include <gtest/gtest.h>

#include "LearnerMemory.h"

using namespace Review;

namespace {

const QDate kDay0(2026, 4, 1);

QDateTime at(int day, int hour = 10) { return QDateTime(kDay0.addDays(day), QTime(hour, 0)); }

}  // namespace

// A right answer may be a guess. The model takes it as Good all the same,
// and the next wrong answer brings the question back the next day; the
// chance of a right answer counts the guess in.
TEST(LearnerMemory, AGuessedRightAnswerIsCaughtByTheNextWrongOne) {
  EXPECT_DOUBLE_EQ(chanceRight(0), 1.0 / 3);
  EXPECT_DOUBLE_EQ(chanceRight(1), 1.0);
  EXPECT_DOUBLE_EQ(chanceRight(0.5), 0.5 + 0.5 / 3);
  EXPECT_EQ(gradeOf(true), Fsrs::Grade::Good);
  EXPECT_EQ(gradeOf(false), Fsrs::Grade::Again);

  LearnerMemory memory;
  memory.replay({{7, at(0), true}});              // right at first sight: perhaps a guess
  EXPECT_EQ(memory.dueDay(7), kDay0.addDays(2));  // S0(Good) = 2.3 days
  memory.add(7, kDay0.addDays(2), false);         // the guess shows
  EXPECT_EQ(memory.dueDay(7), kDay0.addDays(3));
  EXPECT_EQ(memory.dueOn(kDay0.addDays(3), 20).size(), 1);
}

// Answers are replayed by their time whatever order they come in, and each
// question keeps its own history.
TEST(LearnerMemory, ReplaysAnswersInTheOrderTheyWereGiven) {
  const QList<ReviewAnswer> inOrder{
      {1, at(0), true}, {2, at(0), false}, {1, at(3), false}, {1, at(5), true}, {2, at(9), true}};
  QList<ReviewAnswer> shuffled{inOrder[3], inOrder[0], inOrder[4], inOrder[2], inOrder[1]};
  LearnerMemory a, b;
  a.replay(inOrder);
  b.replay(shuffled);
  ASSERT_EQ(a.questions().size(), 2);
  for (const qint64 id : {1, 2}) {
    EXPECT_EQ(a.questions()[id].state.stability, b.questions()[id].state.stability);
    EXPECT_EQ(a.questions()[id].state.difficulty, b.questions()[id].state.difficulty);
    EXPECT_EQ(a.questions()[id].lastReview, b.questions()[id].lastReview);
  }
  EXPECT_EQ(a.questions()[1].reviews, 3);
  EXPECT_EQ(a.questions()[1].lastReview, kDay0.addDays(5));

  Fsrs::Model model;
  Fsrs::MemoryState expected = model.first(Fsrs::Grade::Good);
  expected = model.next(expected, 3, Fsrs::Grade::Again);
  expected = model.next(expected, 2, Fsrs::Grade::Good);
  EXPECT_DOUBLE_EQ(a.questions()[1].state.stability, expected.stability);
}

// The due list: only questions whose day has come, the least likely recalled
// first, at most the limit; a question never answered is never due.
TEST(LearnerMemory, DueListHoldsTheDueQuestionsLowestRetrievabilityFirstUpToTheLimit) {
  LearnerMemory memory;
  memory.replay({{1, at(0), true},    // due day 2
                 {2, at(0), false},   // due day 1
                 {3, at(9), true},    // due day 11: not yet
                 {4, at(5), false},   // due day 6
                 {5, at(1), true}});  // due day 3
  const QDate today = kDay0.addDays(9);
  const QList<DueQuestion> due = memory.dueOn(today, 20);
  QList<qint64> ids;
  for (const DueQuestion& d : due) ids.append(d.questionId);
  QList<double> rs;
  for (const DueQuestion& d : due) rs.append(d.retrievability);
  EXPECT_TRUE(std::is_sorted(rs.begin(), rs.end())) << rs.size();
  EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()), (QSet<qint64>{1, 2, 4, 5}));
  EXPECT_EQ(due.first().questionId, 2);  // failed longest ago
  for (const DueQuestion& d : due) {
    EXPECT_LE(d.due, today);
    EXPECT_DOUBLE_EQ(d.retrievability, memory.retrievabilityOn(d.questionId, today));
  }

  const QList<DueQuestion> two = memory.dueOn(today, 2);
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0].questionId, due[0].questionId);
  EXPECT_EQ(two[1].questionId, due[1].questionId);
  EXPECT_TRUE(memory.dueOn(today, 0).isEmpty());
  EXPECT_TRUE(memory.dueOn(kDay0, 20).isEmpty());  // nothing due on the first day
  EXPECT_FALSE(memory.dueDay(99).isValid());
  EXPECT_EQ(memory.retrievabilityOn(99, today), 0);
}
