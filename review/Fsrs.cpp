#include "Fsrs.h"

#include <algorithm>
#include <cmath>

namespace Fsrs {

namespace {

constexpr double kMinDifficulty = 1;
constexpr double kMaxDifficulty = 10;

double clampDifficulty(double d) { return std::clamp(d, kMinDifficulty, kMaxDifficulty); }

int g(Grade grade) { return static_cast<int>(grade); }

}  // namespace

Model::Model(const Weights& weights)
    : w_(weights), decay_(-weights[20]), factor_(std::pow(0.9, 1.0 / decay_) - 1) {}

double Model::initialDifficulty(Grade grade) const {
  return w_[4] - std::exp(w_[5] * (g(grade) - 1)) + 1;
}

MemoryState Model::first(Grade grade) const {
  return {std::max(w_[g(grade) - 1], kMinimumStability), clampDifficulty(initialDifficulty(grade))};
}

// The change of difficulty shrinks as it nears 10 (linear damping), and
// reverts a little towards the difficulty of a first Easy, so that a question
// once failed is not held hard for ever.
double Model::nextDifficulty(double difficulty, Grade grade) const {
  const double delta = -w_[6] * (g(grade) - 3);
  const double damped = difficulty + delta * (10 - difficulty) / 9;
  return clampDifficulty(w_[7] * initialDifficulty(Grade::Easy) + (1 - w_[7]) * damped);
}

double Model::stabilityAfterRecall(const MemoryState& state, double r, Grade grade) const {
  const double hardPenalty = grade == Grade::Hard ? w_[15] : 1;
  const double easyBonus = grade == Grade::Easy ? w_[16] : 1;
  return state.stability *
         (1 + std::exp(w_[8]) * (11 - state.difficulty) * std::pow(state.stability, -w_[9]) *
                  (std::exp(w_[10] * (1 - r)) - 1) * hardPenalty * easyBonus);
}

// A lapse always loses stability: at most what is left after the fall the
// same-day formula gives an Again (before its damping by stability).
double Model::stabilityAfterLapse(const MemoryState& state, double r) const {
  const double forgotten = w_[11] * std::pow(state.difficulty, -w_[12]) *
                           (std::pow(state.stability + 1, w_[13]) - 1) * std::exp(w_[14] * (1 - r));
  const double ceiling = state.stability / std::exp(w_[17] * w_[18]);
  return std::max(std::min(forgotten, ceiling), kMinimumStability);
}

// Two reviews on one day: the second changes stability by its grade alone;
// a right answer never lowers it.
double Model::sameDayStability(double stability, Grade grade) const {
  double increase = std::exp(w_[17] * (g(grade) - 3 + w_[18])) * std::pow(stability, -w_[19]);
  if (grade >= Grade::Good) increase = std::max(increase, 1.0);
  return stability * increase;
}

MemoryState Model::next(const MemoryState& state, int elapsedDays, Grade grade) const {
  MemoryState after;
  after.difficulty = nextDifficulty(state.difficulty, grade);
  if (elapsedDays <= 0) {
    after.stability = sameDayStability(state.stability, grade);
  } else {
    const double r = retrievability(elapsedDays, state.stability);
    after.stability = grade == Grade::Again ? stabilityAfterLapse(state, r)
                                            : stabilityAfterRecall(state, r, grade);
  }
  after.stability = std::clamp(after.stability, kMinimumStability, double(kMaximumInterval));
  return after;
}

MemoryState Model::review(const std::optional<MemoryState>& state, int elapsedDays,
                          Grade grade) const {
  return state ? next(*state, elapsedDays, grade) : first(grade);
}

double Model::retrievability(double elapsedDays, double stability) const {
  return std::pow(1 + factor_ * std::max(elapsedDays, 0.0) / stability, decay_);
}

int Model::nextInterval(double stability) const {
  const double days = stability / factor_ * (std::pow(kDesiredRetention, 1 / decay_) - 1);
  return static_cast<int>(std::clamp(std::round(days), 1.0, double(kMaximumInterval)));
}

}  // namespace Fsrs
