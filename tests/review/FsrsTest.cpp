#include <gtest/gtest.h>

#include <cmath>

#include "Fsrs.h"

using Fsrs::Grade;

namespace {

const Fsrs::Model model;

}  // namespace

// The defaults give, by the published formulas worked by hand: S0 = w[G-1];
// D0 = w4 - e^(w5 (G-1)) + 1.
TEST(Fsrs, FirstReviewTakesTheInitialStabilityAndDifficultyOfItsGrade) {
  struct Case {
    Grade grade;
    double stability;
    double difficulty;
  };
  for (const Case& c :
       {Case{Grade::Again, 0.212, 6.4133}, Case{Grade::Hard, 1.2931, 6.4133 - std::exp(0.8334) + 1},
        Case{Grade::Good, 2.3065, 6.4133 - std::exp(2 * 0.8334) + 1},
        Case{Grade::Easy, 8.2956, 1.0}}) {  // below 1, held at 1
    const Fsrs::MemoryState s = model.first(c.grade);
    EXPECT_DOUBLE_EQ(s.stability, c.stability) << static_cast<int>(c.grade);
    EXPECT_NEAR(s.difficulty, c.difficulty, 1e-12) << static_cast<int>(c.grade);
  }
}

// Stability is the number of days after which R is 90 %, so at the desired
// retention of 90 % the interval is the stability rounded.
TEST(Fsrs, RetrievabilityIsNinetyPercentAfterStabilityDaysAndTheIntervalIsTheStability) {
  for (const double s : {0.5, 2.3065, 10.0, 123.4, 5000.0}) {
    EXPECT_NEAR(model.retrievability(s, s), 0.9, 1e-12) << s;
    EXPECT_DOUBLE_EQ(model.retrievability(0, s), 1.0);
    EXPECT_GT(model.retrievability(s / 2, s), model.retrievability(s * 2, s));
    EXPECT_EQ(model.nextInterval(s), std::clamp<int>(std::lround(s), 1, Fsrs::kMaximumInterval));
  }
  EXPECT_EQ(model.nextInterval(1e9), Fsrs::kMaximumInterval);
}

// A lapse lowers stability and raises difficulty; a recall after a delay
// raises stability, the more the lower R was; difficulty stays within 1..10
// however many lapses.
TEST(Fsrs, LapsesAndRecallsMoveStabilityAndDifficultyTheWayTheModelSays) {
  const Fsrs::MemoryState start{10, 5};
  const Fsrs::MemoryState lapse = model.next(start, 10, Grade::Again);
  EXPECT_LT(lapse.stability, start.stability);
  EXPECT_GT(lapse.difficulty, start.difficulty);

  const Fsrs::MemoryState early = model.next(start, 2, Grade::Good);
  const Fsrs::MemoryState late = model.next(start, 20, Grade::Good);
  EXPECT_GT(early.stability, start.stability);
  EXPECT_GT(late.stability, early.stability);

  Fsrs::MemoryState s = model.first(Grade::Again);
  for (int i = 0; i < 50; ++i) s = model.next(s, 1, Grade::Again);
  EXPECT_LE(s.difficulty, 10.0);
  EXPECT_GE(s.stability, Fsrs::kMinimumStability);
  for (int i = 0; i < 50; ++i) s = model.next(s, model.nextInterval(s.stability), Grade::Easy);
  EXPECT_GE(s.difficulty, 1.0);
  EXPECT_LE(s.stability, double(Fsrs::kMaximumInterval));
}

// On the same day a right answer never lowers stability, a wrong one does.
TEST(Fsrs, SameDayReviewChangesStabilityByItsGradeAlone) {
  const Fsrs::MemoryState start = model.first(Grade::Good);
  EXPECT_GE(model.next(start, 0, Grade::Good).stability, start.stability);
  EXPECT_LT(model.next(start, 0, Grade::Again).stability, start.stability);
  // The elapsed time plays no part in it.
  EXPECT_EQ(model.next(start, 0, Grade::Good).stability,
            model.next(start, -3, Grade::Good).stability);
}
