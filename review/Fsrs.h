#pragma once

#include <array>
#include <optional>

// The FSRS-6 memory model of the open-spaced-repetition project, with its 21
// published default weights: how well a learner holds one question, as a
// stability S (the days until the chance of recalling it falls to 90 %) and a
// difficulty D (1 to 10), updated by each review, and the retrievability R
// (that chance after t days). Time is counted in whole days, as the model was
// fitted: two reviews on the same day take its same-day formula.
namespace Fsrs {

enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

struct MemoryState {
  double stability = 0;
  double difficulty = 0;
};

using Weights = std::array<double, 21>;

// The published FSRS-6 defaults, w0 to w20.
inline constexpr Weights kDefaultWeights{0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                         0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                         1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

// The share of reviews expected to be recalled when a review falls due.
inline constexpr double kDesiredRetention = 0.9;
// The longest interval the model gives, in days (a hundred years).
inline constexpr int kMaximumInterval = 36500;
// The smallest stability the model keeps, in days.
inline constexpr double kMinimumStability = 0.001;

class Model {
 public:
  explicit Model(const Weights& weights = kDefaultWeights);

  // The state after the first review of a question.
  MemoryState first(Grade grade) const;
  // The state after a review `elapsedDays` days after the previous one
  // (0 for the same day).
  MemoryState next(const MemoryState& state, int elapsedDays, Grade grade) const;
  // `first` when there is no state yet, otherwise `next`.
  MemoryState review(const std::optional<MemoryState>& state, int elapsedDays, Grade grade) const;

  // The chance of recalling after `elapsedDays` days at `stability`.
  double retrievability(double elapsedDays, double stability) const;
  // The days until the next review: when R falls to the desired retention,
  // rounded to whole days, at least 1 and at most kMaximumInterval.
  int nextInterval(double stability) const;

 private:
  double initialDifficulty(Grade grade) const;
  double nextDifficulty(double difficulty, Grade grade) const;
  double stabilityAfterRecall(const MemoryState& state, double r, Grade grade) const;
  double stabilityAfterLapse(const MemoryState& state, double r) const;
  double sameDayStability(double stability, Grade grade) const;

  Weights w_;
  double decay_;   // -w20
  double factor_;  // 0.9^(1/decay) - 1, so that R(S, S) = 0.9
};

}  // namespace Fsrs
