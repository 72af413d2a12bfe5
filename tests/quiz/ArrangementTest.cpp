/*
 * Checks that the right answer lands on the given position with the wrong ones following in cycle,
 * and that the position drawn from a time of day is repeatable and evenly spread.
 */
#include <gtest/gtest.h>

#include <array>

#include "AnswerDraw.h"
#include "Arrangement.h"

namespace {

TEST(Arrangement, PutsTheRightAnswerOnAnswerPosAndKeepsTheWrongOnesInCycle) {
  const QString c = QStringLiteral("正"), m1 = QStringLiteral("誤1"), m2 = QStringLiteral("誤2");
  const struct {
    int answerPos;
    std::array<QString, 3> buttons;
  } cases[] = {
      {1, {c, m1, m2}},
      {2, {m2, c, m1}},
      {3, {m1, m2, c}},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.answerPos);
    EXPECT_EQ(arrangeAnswers(expected.answerPos, c, m1, m2), expected.buttons);
  }
}

TEST(AnswerDraw, DependsOnlyOnTheTimeOfDayAndIsUniformOverOneToThree) {
  const QTime noon(12, 34, 56, 789);
  EXPECT_EQ(drawAnswerPos(noon), drawAnswerPos(noon));

  // Three seconds of consecutive milliseconds as seeds.
  std::array<int, 4> seen{};
  // The seeds run from 12:30:00.000 to 12:30:02.999.
  for (int ms = 0; ms < 3000; ++ms) {
    const int pos = drawAnswerPos(QTime::fromMSecsSinceStartOfDay(45'000'000 + ms));
    ASSERT_GE(pos, 1);
    ASSERT_LE(pos, 3);
    ++seen[pos];
  }
  // An even spread gives 3000 / 3 = 1000 for each position; the bounds allow 150 either way.
  for (int pos = 1; pos <= 3; ++pos) {
    EXPECT_GT(seen[pos], 850) << pos;
    EXPECT_LT(seen[pos], 1150) << pos;
  }
}

}  // namespace
