// Start-up time of the real program against a minimal Qt Widgets program (an
// empty window, and the same window with one line of Japanese): from just
// before the process starts to its window painted and its event loop idle. Both are unchanged
// executables measured the same way, with the idle probe plugin loaded by Qt (see
// probe/IdleProbe.cpp). Runs alternate between the programs; the first run of each only warms the
// caches.
//
// Usage: korubera_startup_bench <minimal> <korubera> <korubera-large> <plugin dir> [runs]
//   minimal         bench/minimal_window.cpp, run as it is and with --text
//   korubera        a copy of the program in the data folder, sample book current
//   korubera-large  the same with the 100,000-question book current
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchStats.h"
#include "ProbeRun.h"

namespace {

struct Subject {
  const char* label;
  QString program;
  QStringList args;
  QString window;  // the class of the window that must be painted first
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 5) {
    std::fprintf(stderr,
                 "usage: korubera_startup_bench <minimal> <korubera> <korubera-large> "
                 "<plugin dir> [runs]\n");
    return 2;
  }
  const int runs = args.size() > 5 ? args[5].toInt() : 9;
  const QString pluginDir = args[4];
  std::vector<Subject> subjects{
      {"minimal Qt window (446x202), empty", args[1], {}, QStringLiteral("QWidget"), {}},
      {"minimal Qt window with one Japanese label",
       args[1],
       {QStringLiteral("--text")},
       QStringLiteral("QWidget"),
       {}},
      {"korubera, sample book current", args[2], {}, QStringLiteral("TFormMenu"), {}},
      {"korubera, 100,000-question book current", args[3], {}, QStringLiteral("TFormMenu"), {}}};

  for (int run = 0; run <= runs; ++run) {
    for (size_t i = 0; i < subjects.size(); ++i) {
      // The order turns each round, so no program always follows the same one.
      Subject& subject = subjects[(i + run) % subjects.size()];
      const ProbeResult result = runWithProbe(subject.program, pluginDir, subject.args);
      if (!result.ok) return 1;
      if (result.window != subject.window) {
        // An error box at start-up would look like a quick start.
        std::fprintf(stderr, "%s: the first window painted was a %s, not a %s\n",
                     qPrintable(subject.program), qPrintable(result.window),
                     qPrintable(subject.window));
        return 1;
      }
      if (run > 0) subject.ms.push_back(result.startUpMs);
    }
  }

  std::printf("Start-up: process start to main window painted and idle (median of %d runs)\n",
              runs);
  const double empty = Bench::median(subjects[0].ms);
  const double text = Bench::median(subjects[1].ms);
  std::printf("  %-44s %8s  %-13s  %s\n", "", "median", "(min..max)", "ratio to empty / to text");
  for (const Subject& subject : subjects) {
    const auto [lo, hi] = std::minmax_element(subject.ms.begin(), subject.ms.end());
    const double ms = Bench::median(subject.ms);
    std::printf("  %-44s %5.1f ms  (%5.1f..%5.1f)  %.2f / %.2f\n", subject.label, ms, *lo, *hi,
                Bench::ratio(ms, empty), Bench::ratio(ms, text));
  }
  std::printf("  target: ratio to the empty window <= 1.30\n");
  return 0;
}
