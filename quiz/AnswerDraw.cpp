/*
 * Picks the right answer's button from the time of day alone, so the same millisecond gives the
 * same position.
 */
#include "AnswerDraw.h"

#include <QDateTime>
#include <random>

int drawAnswerPos(const QTime& utcTimeOfDay) {
  std::mt19937 generator(
      static_cast<std::mt19937::result_type>(utcTimeOfDay.msecsSinceStartOfDay()));
  return std::uniform_int_distribution<int>(1, 3)(generator);
}

int drawAnswerPos() { return drawAnswerPos(QDateTime::currentDateTimeUtc().time()); }
