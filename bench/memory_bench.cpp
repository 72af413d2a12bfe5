// Resident memory of the program against a minimal Qt Widgets program: idle,
// during a quiz on the 10- and the 100,000-question book, and with the
// ranking open on 100 and on 1,000,000 results; and what one login costs.
//
// Each figure comes from a fresh process. The minimal program and the real
// program idle are measured by the idle probe plugin (see probe/). The quiz
// and the ranking are measured in this program started again as a child,
// wired as main.cpp wires the program (program/Program), with the window
// opened directly: the login is left out because it hashes the typed text
// with Argon2id, whose 64 MiB would hide everything else in the peak. The
// login is measured on its own instead.
//
// Usage: korubera_memory_bench <data root> <minimal> <korubera> <plugin dir> [runs]
//        korubera_memory_bench --child <mode> <data root> <report file>   (internal)
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "BenchData.h"
#include "BenchStats.h"
#include "MaintenanceWord.h"
#include "NullDialogs.h"
#include "ProbeRun.h"
#include "ProcMemory.h"
#include "Program.h"
#include "RightAnswer.h"
#include "SelectBook.h"
#include "Spawn.h"
#include "StoreError.h"
#include "WaitForPaint.h"

namespace {

// --- the child: one window open, then its memory --------------------------

void answer(TFormQ& formQ, int questions) {
  for (int k = 0; k < questions; ++k) {
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->accept();
    });
    formQ.Judge(k % 2 == 0 ? rightButton(formQ) : rightButton(formQ) % 3 + 1);
    formQ.DispQuestion();
    waitUntilIdle();
  }
}

QByteArray childMeasure(const QString& mode, const BenchData& data) {
  const bool smallResults = mode == QLatin1String("report-small");
  const QString folder = smallResults ? data.smallDataFolder() : data.dataFolder();
  NullDialogs dialogs;
  Program program(folder, BenchData::settingsFile(folder, QStringLiteral("korubera")), dialogs);
  {
    PaintWaiter painted(&program.formMenu);
    if (!program.start()) return "failed";
    painted.wait();
  }
  QByteArray extra;
  if (mode.startsWith(QLatin1String("quiz-"))) {
    const bool large = mode == QLatin1String("quiz-large");
    SelectBook(program.ctx, &program.formMenu, large ? data.largeBook() : data.smallBook());
    TFormQ& formQ = program.windows->FormQ;
    PaintWaiter painted(&formQ);
    formQ.show();
    painted.wait();
    // Stops before the end: a finished quiz would store a result.
    answer(formQ, large ? 100 : BenchData::kSmallQuestions - 1);
  } else if (mode.startsWith(QLatin1String("report-"))) {
    ResultReport& report = program.windows->FormScore;
    PaintWaiter painted(
        report.findChild<QAbstractScrollArea*>(QStringLiteral("DBGrid1"))->viewport());
    report.show();
    painted.wait();
  } else if (mode == QLatin1String("login")) {
    // What a login adds to the idle program: the typed text (a user name)
    // is hashed once to compare it with the maintenance word.
    const ProcMemory before = ProcMemory::own();
    const double ms = Bench::timeMs([&] {
      MaintenanceWord::matches(QStringLiteral("利用者1"), program.ctx.settings().wordHash());
    });
    extra = " loginMs=" + QByteArray::number(ms, 'f', 1) +
            " idleHWM=" + QByteArray::number(before.peakKb);
  } else if (mode != QLatin1String("idle")) {
    return "unknown mode";
  }
  waitUntilIdle();
  return ProcMemory::own().toLine() + extra;
}

int runChild(const QStringList& args) {
  const QString mode = args[2];
  const BenchData data(args[3]);
  QByteArray line;
  try {
    line = childMeasure(mode, data);
  } catch (const StoreError& error) {
    line = "failed: " + error.message().toUtf8();
  }
  QFile out(args[4]);
  if (out.open(QIODevice::WriteOnly)) out.write(line + '\n');
  out.close();
  _exit(0);  // the measurement is taken; the program's shutdown is not measured
}

// --- the parent -------------------------------------------------------------

struct Row {
  const char* label;
  std::vector<double> peakKb, residentKb;
  std::vector<double> loginMs, idlePeakKb;  // login only
  double peak() const { return Bench::median(peakKb); }
  double resident() const { return Bench::median(residentKb); }
};

QMap<QByteArray, QByteArray> fields(const QByteArray& line) {
  QMap<QByteArray, QByteArray> map;
  for (const QByteArray& part : line.simplified().split(' ')) {
    const qsizetype eq = part.indexOf('=');
    if (eq > 0) map.insert(part.left(eq), part.mid(eq + 1));
  }
  return map;
}

bool measureChild(const QString& self, const QString& mode, const QString& root, Row& row) {
  QTemporaryDir dir;
  const QString report = dir.filePath(QStringLiteral("memory.txt"));
  Spawn::Options options;
  options.program = self;
  options.args = {QStringLiteral("--child"), mode, root, report};
  options.timeoutMs = 120000;
  Spawn::run(options);
  QFile file(report);
  const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  const auto map = fields(line);
  if (!map.contains("VmHWM")) {
    std::fprintf(stderr, "memory child %s: %s\n", qPrintable(mode), line.constData());
    return false;
  }
  row.peakKb.push_back(map["VmHWM"].toDouble());
  row.residentKb.push_back(map["VmRSS"].toDouble());
  if (map.contains("loginMs")) {
    row.loginMs.push_back(map["loginMs"].toDouble());
    row.idlePeakKb.push_back(map["idleHWM"].toDouble());
  }
  return true;
}

bool measureProbe(const QString& program, const QString& pluginDir, Row& row,
                  const QStringList& args = {}) {
  const ProbeResult result = runWithProbe(program, pluginDir, args);
  if (!result.ok) return false;
  if (result.window == QLatin1String("QMessageBox")) {
    std::fprintf(stderr, "%s showed a message box at start-up\n", qPrintable(program));
    return false;
  }
  row.peakKb.push_back(result.memory.peakKb);
  row.residentKb.push_back(result.memory.residentKb);
  return true;
}

double mib(double kb) { return kb / 1024; }

void printRow(const Row& row, const Row& floor, const Row* smallerData = nullptr) {
  std::printf("  %-40s %7.1f %7.1f %+9.1f", row.label, mib(row.peak()), mib(row.resident()),
              mib(row.peak() - floor.peak()));
  if (smallerData) std::printf(" %+10.1f", mib(row.peak() - smallerData->peak()));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 5 && args[1] == QLatin1String("--child")) return runChild(args);
  if (args.size() < 5) {
    std::fprintf(stderr,
                 "usage: korubera_memory_bench <data root> <minimal> <korubera> <plugin dir> "
                 "[runs]\n");
    return 2;
  }
  const QString self = QCoreApplication::applicationFilePath();
  const QString root = args[1];
  const int runs = args.size() > 5 ? args[5].toInt() : 5;

  Row minimal{"minimal Qt window, empty", {}, {}, {}, {}};
  Row minimalText{"minimal Qt window with one Japanese label", {}, {}, {}, {}};
  Row real{"korubera idle (the real program)", {}, {}, {}, {}};
  Row copyIdle{"Program class idle", {}, {}, {}, {}};
  Row quizSmall{"quiz, 10-question book", {}, {}, {}, {}};
  Row quizLarge{"quiz, 100,000-question book", {}, {}, {}, {}};
  Row reportSmall{"ranking open, 100 results", {}, {}, {}, {}};
  Row reportLarge{"ranking open, 1,000,000 results", {}, {}, {}, {}};
  Row login{"Program class idle, then one login hash", {}, {}, {}, {}};
  for (int run = 0; run < runs; ++run) {
    const bool ok = measureProbe(args[2], args[4], minimal) &&
                    measureProbe(args[2], args[4], minimalText, {QStringLiteral("--text")}) &&
                    measureProbe(args[3], args[4], real) &&
                    measureChild(self, QStringLiteral("idle"), root, copyIdle) &&
                    measureChild(self, QStringLiteral("quiz-small"), root, quizSmall) &&
                    measureChild(self, QStringLiteral("quiz-large"), root, quizLarge) &&
                    measureChild(self, QStringLiteral("report-small"), root, reportSmall) &&
                    measureChild(self, QStringLiteral("report-large"), root, reportLarge) &&
                    measureChild(self, QStringLiteral("login"), root, login);
    if (!ok) return 1;
  }

  std::printf("Memory (MiB, median of %d fresh processes each)\n", runs);
  std::printf("  %-40s %7s %7s %9s %10s\n", "", "VmHWM", "VmRSS", "HWM-min", "HWM-small");
  printRow(minimal, minimal);
  printRow(minimalText, minimal);
  printRow(real, minimal);
  printRow(copyIdle, minimal);
  printRow(quizSmall, minimal);
  printRow(quizLarge, minimal, &quizSmall);
  printRow(reportSmall, minimal);
  printRow(reportLarge, minimal, &reportSmall);
  std::printf("  target: the big book and the big report add less than 20 MB\n");
  std::printf(
      "Login (not in the figures above): hashing the typed text takes %.0f ms and lifts\n"
      "  the peak from %.1f to %.1f MiB (VmRSS afterwards %.1f MiB)\n",
      Bench::median(login.loginMs), mib(Bench::median(login.idlePeakKb)), mib(login.peak()),
      mib(login.resident()));
  return 0;
}
