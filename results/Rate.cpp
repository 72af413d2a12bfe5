#include "Rate.h"

namespace {

// numerator / denominator rounded to the nearest integer, a tie to the even one.
qint64 divideRoundHalfEven(qint64 numerator, qint64 denominator) {
  const qint64 quotient = numerator / denominator;
  const qint64 twiceRemainder = 2 * (numerator % denominator);
  if (twiceRemainder > denominator) return quotient + 1;
  if (twiceRemainder == denominator) return quotient + (quotient % 2);
  return quotient;
}

}  // namespace

double quizRate(qint64 right, qint64 wrong) {
  Q_ASSERT(right >= 0 && wrong >= 0 && right + wrong >= 1);
  // Percentage with four decimals, as an integer of ten-thousandths.
  const qint64 p = divideRoundHalfEven(right * 1000000, right + wrong);
  // Ten times the percentage, rounded half up.
  const qint64 t = (p * 10 + 5000) / 10000;
  return static_cast<double>(t) / 10.0;
}

QString rateText(double rate, const QLocale& locale) { return locale.toString(rate, 'g', 15); }
