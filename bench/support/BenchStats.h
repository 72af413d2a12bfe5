#pragma once

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <vector>

// Small measuring helpers shared by the benchmarks.
namespace Bench {

// CLOCK_MONOTONIC in nanoseconds: one clock for the whole machine, so a time
// taken in one process can be compared with a time taken in another.
qint64 monotonicNs();

double median(std::vector<double> values);

// Milliseconds `work` takes.
double timeMs(const std::function<void()>& work);

// value / reference; 0 when there is no reference.
double ratio(double value, double reference);

}  // namespace Bench
