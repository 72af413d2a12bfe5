/*
 * Lists the places 0 to total - 1, samples them when fewer are wanted, and shuffles last: 2 of 5
 * may give 1, 4, then 4, 1.
 */
#include "QuestionDraw.h"

#include <algorithm>
#include <numeric>

QList<qint64> drawQuestions(qint64 total, const DrawSettings& settings, std::mt19937_64& random) {
  // A negative total gives an empty list, which the else branch passes on.
  QList<qint64> all(std::max<qint64>(total, 0));
  std::iota(all.begin(), all.end(), 0);
  QList<qint64> drawn;
  if (settings.count > 0 && settings.count < total) {
    drawn.reserve(settings.count);
    // Selection sampling keeps the book's order among the questions drawn.
    std::sample(all.cbegin(), all.cend(), std::back_inserter(drawn), settings.count, random);
  } else {
    drawn = std::move(all);
  }
  if (settings.shuffled) std::shuffle(drawn.begin(), drawn.end(), random);
  return drawn;
}
