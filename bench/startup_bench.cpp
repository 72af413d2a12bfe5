// Start-up time of the real program against a minimal Qt Widgets program (an
// empty window, and the same window with one line of Japanese): from just
// before the process starts to its window painted and its event loop idle. Both are unchanged
// executables measured the same way, with the idle probe plugin loaded by Qt (see
// probe/IdleProbe.cpp). Runs alternate between the programs; the first run of each only warms the
// caches.
//
// Then where the program's time goes, step by step, from
// korubera_startup_phases (main.cpp's steps in a benchmark process).
//
// Usage: korubera_startup_bench <minimal> <korubera> <korubera-large> <plugin dir>
//                               <phases> <data folder> [runs]
//   minimal         bench/minimal_window.cpp, run as it is and with --text
//   korubera        a copy of the program in the data folder, sample book current
//   korubera-large  the same with the 100,000-question book current
//   phases          korubera_startup_phases, run on the data folder
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchStats.h"
#include "ProbeRun.h"
#include "Spawn.h"

namespace {

struct Subject {
  const char* label;
  QString program;
  QStringList args;
  QString window;  // the class of the window that must be painted first
  std::vector<double> ms = {}, cpuMs = {};
};

// Runs the phases program `runs` times (after one warm-up) and prints the
// median length of each of main.cpp's steps.
bool printPhases(const QString& program, const QString& dataFolder, int runs) {
  const std::vector<std::pair<QByteArray, const char*>> steps{
      {"main", "process start to main() (loading, linking)"},
      {"application", "QApplication"},
      {"mainWindow", "translator, fonts, settings, main window"},
      {"startUp", "start-up checks, current book (SelectBook)"},
      {"otherWindows", "the six other windows created"},
      {"painted", "main window shown, painted and idle"}};
  std::vector<std::vector<double>> ms(steps.size());
  QTemporaryDir dir;
  const QString report = dir.filePath(QStringLiteral("phases.txt"));
  for (int run = 0; run <= runs; ++run) {
    Spawn::Options options;
    options.program = program;
    options.args = {dataFolder, report};
    const Spawn::Finished finished = Spawn::run(options);
    QFile file(report);
    if (finished.exitCode != 0 || !file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "%s failed\n", qPrintable(program));
      return false;
    }
    QMap<QByteArray, qint64> marks;
    for (const QByteArray& part : file.readAll().simplified().split(' ')) {
      const qsizetype eq = part.indexOf('=');
      if (eq > 0) marks.insert(part.left(eq), part.mid(eq + 1).toLongLong());
    }
    qint64 previous = finished.startNs;
    for (size_t i = 0; i < steps.size(); ++i) {
      const qint64 mark = marks.value(steps[i].first);
      if (run > 0) ms[i].push_back((mark - previous) / 1e6);
      previous = mark;
    }
  }
  std::printf("Where the program's start-up goes: main.cpp's steps (median of %d runs)\n", runs);
  double total = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const double step = Bench::median(ms[i]);
    total += step;
    std::printf("  %-44s %5.1f ms\n", steps[i].second, step);
  }
  std::printf("  %-44s %5.1f ms\n", "sum of the medians", total);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 7) {
    std::fprintf(stderr,
                 "usage: korubera_startup_bench <minimal> <korubera> <korubera-large> "
                 "<plugin dir> <phases> <data folder> [runs]\n");
    return 2;
  }
  const int runs = args.size() > 7 ? args[7].toInt() : 11;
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
      if (run > 0) {
        subject.ms.push_back(result.startUpMs);
        subject.cpuMs.push_back(result.cpuMs);
      }
    }
  }

  std::printf("Start-up: process start to main window painted and idle (median of %d runs)\n",
              runs);
  // On a shared machine other work stretches the wall-clock time; the
  // processor time the program itself used is printed beside it.
  const double empty = Bench::median(subjects[0].ms);
  const double text = Bench::median(subjects[1].ms);
  const double emptyCpu = Bench::median(subjects[0].cpuMs);
  const double textCpu = Bench::median(subjects[1].cpuMs);
  std::printf("  %-44s %8s %15s %9s %15s\n", "", "wall", "ratio", "cpu", "ratio");
  std::printf("  %-44s %8s %15s %9s %15s\n", "", "", "empty / text", "", "empty / text");
  for (const Subject& subject : subjects) {
    const double ms = Bench::median(subject.ms);
    const double cpu = Bench::median(subject.cpuMs);
    std::printf("  %-44s %5.1f ms %7.2f / %.2f %6.1f ms %7.2f / %.2f\n", subject.label, ms,
                Bench::ratio(ms, empty), Bench::ratio(ms, text), cpu, Bench::ratio(cpu, emptyCpu),
                Bench::ratio(cpu, textCpu));
  }
  std::printf("  target: ratio to the empty window <= 1.30\n");
  return printPhases(args[5], args[6], runs) ? 0 : 1;
}
