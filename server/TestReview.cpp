/*
 * Takes the rate stored in the first row, or else computes it from the right and wrong rows.
 */
#include "TestReview.h"

#include <algorithm>

#include "Rate.h"

double reviewRate(const QList<Classroom::ReviewRow>& rows) {
  if (rows.first().rate) return *rows.first().rate;
  const auto right =
      std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.right; });
  return quizRate(right, rows.size() - right);
}
