// Makes the benchmark data under the folder given (see support/BenchData.h).
//
// Usage: korubera_bench_data <root folder>
#include <QCoreApplication>
#include <cstdio>

#include "BenchData.h"
#include "BenchStats.h"
#include "StoreError.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: korubera_bench_data <root folder>\n");
    return 2;
  }
  try {
    const double ms = Bench::timeMs([&] { BenchData(args[1]).generate(); });
    std::printf("benchmark data made in %.1f s\n", ms / 1000);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    return 1;
  }
  return 0;
}
