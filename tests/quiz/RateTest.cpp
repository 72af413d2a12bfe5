/*
 * Checks quizRate, which turns the numbers of right and wrong answers into a percentage with one
 * decimal, against worked examples and then against a long double recalculation for each pair up
 * to 3000 answers. rateText is checked on the same examples and on the German decimal comma.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "Rate.h"

namespace {

struct RateCase {
  qint64 right;
  qint64 total;
  double rate;
  const char* text;  // as the end message writes it in the C locale
};

// 1 of 2001 is 0.04998 %, which becomes 0.0500 at four decimals and so 0.1; 1 of 2003 stays at
// 0.0499 and gives 0.
const RateCase kRateCases[] = {
    {2, 3, 66.7, "66.7"}, {1, 3, 33.3, "33.3"},  {1, 7, 14.3, "14.3"},  {1, 16, 6.3, "6.3"},
    {1, 32, 3.1, "3.1"},  {1, 128, 0.8, "0.8"},  {3, 3, 100, "100"},    {1, 1, 100, "100"},
    {0, 1, 0, "0"},       {0, 5, 0, "0"},        {1, 8, 12.5, "12.5"},  {1, 2, 50, "50"},
    {7, 8, 87.5, "87.5"}, {1, 2000, 0.1, "0.1"}, {1, 2001, 0.1, "0.1"}, {1, 2003, 0, "0"},
};

TEST(QuizRate, GivesTheRoundedPercentageOfTheExamples) {
  for (const RateCase& c : kRateCases) {
    SCOPED_TRACE(testing::Message() << c.right << " of " << c.total);
    const double rate = quizRate(c.right, c.total - c.right);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(rateText(rate, QLocale::c()), QString::fromLatin1(c.text));
  }
}

// The three roundings done in 80-bit extended floating point, round to
// nearest even: the percentage with four decimals, then half up to one
// decimal, then the division by ten.
long double extendedRate(qint64 right, qint64 total) {
  // For 1 of 16, p is 62500 and t is 630000 / 10000 = 63, hence 6.3; half to even would give 6.2.
  const long double p = nearbyintl(static_cast<long double>(right) / total * 100 * 10000);
  const long double t = truncl((p * 10 + 5000) / 10000);
  return nearbyintl(t / 10 * 10000) / 10000;
}

TEST(QuizRate, AgreesWithExtendedPrecisionForEveryResultUpTo3000Answers) {
  // nearbyintl follows the current rounding mode, so the expected values depend on it.
  ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
  int mismatches = 0;
  for (qint64 total = 1; total <= 3000; ++total) {
    for (qint64 right = 0; right <= total; ++right) {
      const double expected = static_cast<double>(extendedRate(right, total));
      const double actual = quizRate(right, total - right);
      // Counts every mismatch but prints only the first ten.
      if (actual != expected && ++mismatches <= 10)
        ADD_FAILURE() << right << " of " << total << ": " << actual << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(QuizRate, IsWrittenWithTheLocalesDecimalSeparator) {
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(rateText(66.7, german), QStringLiteral("66,7"));
  EXPECT_EQ(rateText(100, german), QStringLiteral("100"));
  EXPECT_EQ(rateText(6.3, german), QStringLiteral("6,3"));
}

}  // namespace
