/*
 * Clock readings and small arithmetic shared by the benchmarks; nothing is kept between calls, so
 * several threads may use them at once.
 */
#include "BenchStats.h"

#include <time.h>

namespace Bench {

qint64 monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Sorts its own copy; an even count averages the middle pair, so {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

double timeMs(const std::function<void()>& work) {
  const qint64 start = monotonicNs();
  work();
  return (monotonicNs() - start) / 1e6;
}

double ratio(double value, double reference) { return reference > 0 ? value / reference : 0; }

}  // namespace Bench
