// Times the program's own windows on large data against small data or
// against the sqlite3 shell, in one process that is wired as main.cpp wires
// the program (program/Program):
//   - SelectBook on the 100,000-question book against the 10-question book;
//   - one quiz step (Judge with the feedback dialog closed at once, then
//     DispQuestion, then the repaint) on both books;
//   - the ranking window opened (shown, first page painted in the grid) on
//     1,000,000 results against the same queries run by the sqlite3 shell.
//
// Usage: korubera_window_bench <data root> [runs]
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchData.h"
#include "BenchStats.h"
#include "FormScore.h"
#include "NullDialogs.h"
#include "Program.h"
#include "ReportQueries.h"
#include "RightAnswer.h"
#include "SelectBook.h"
#include "Spawn.h"
#include "StoreError.h"
#include "WaitForPaint.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "window bench: %s\n", what);
  std::exit(1);
}

double minimum(const std::vector<double>& ms) { return *std::min_element(ms.begin(), ms.end()); }

// The median, the minimum (the run least disturbed by other work on a
// shared machine) and, given a reference, the ratios of both.
void printRow(const char* label, const std::vector<double>& ms,
              const std::vector<double>* reference = nullptr) {
  std::printf("  %-46s %8.2f ms (min %6.2f)", label, Bench::median(ms), minimum(ms));
  if (reference)
    std::printf("  ratio %.2f (min %.2f)",
                Bench::ratio(Bench::median(ms), Bench::median(*reference)),
                Bench::ratio(minimum(ms), minimum(*reference)));
  std::printf("\n");
}

// --- choosing a book --------------------------------------------------------

void benchSelectBook(Program& program, const BenchData& data, int runs) {
  constexpr int kCallsPerSample = 50;
  std::vector<double> large, small;
  auto sample = [&](const QString& book) {
    const double ms = Bench::timeMs([&] {
      for (int i = 0; i < kCallsPerSample; ++i) SelectBook(program.ctx, &program.formMenu, book);
    });
    if (!program.ctx.book().startEnabled()) fail("SelectBook refused a benchmark book");
    return ms / kCallsPerSample;
  };
  sample(data.largeBook());  // warm-up
  for (int run = 0; run < runs; ++run) {
    // Which book goes first changes each run.
    if (run % 2 == 0) large.push_back(sample(data.largeBook()));
    small.push_back(sample(data.smallBook()));
    if (run % 2 == 1) large.push_back(sample(data.largeBook()));
  }
  std::printf("Choosing a book: SelectBook (median of %d runs, each the mean of %d calls)\n", runs,
              kCallsPerSample);
  printRow("10-question book", small);
  printRow("100,000-question book", large, &small);
  std::printf("  target: the same within 20 %%\n\n");
}

// --- the quiz step ----------------------------------------------------------

struct QuizTimes {
  std::vector<double> open;     // shown until the first question is painted
  std::vector<double> step;     // Judge + DispQuestion
  std::vector<double> painted;  // ... until the new question is painted
};

void closeFeedbackAtOnce() {
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
}

// One quiz on the current book: opened, `steps` answers, closed.
void runQuiz(TFormQ& formQ, int steps, QuizTimes& times) {
  auto* question = formQ.findChild<QLabel*>(QStringLiteral("LabelQ"));
  if (!question) fail("no LabelQ");
  {
    PaintWaiter painted(&formQ);
    const qint64 start = Bench::monotonicNs();
    formQ.show();
    if (!painted.wait()) fail("the quiz window was not painted");
    times.open.push_back((Bench::monotonicNs() - start) / 1e6);
  }
  std::vector<double> step, paintedStep;
  for (int k = 0; k < steps; ++k) {
    // Right and wrong answers alternate.
    const int position = k % 2 == 0 ? rightButton(formQ) : rightButton(formQ) % 3 + 1;
    const QString before = question->text();
    closeFeedbackAtOnce();
    const qint64 start = Bench::monotonicNs();
    formQ.Judge(position);
    PaintWaiter painted(question);
    formQ.DispQuestion();
    const qint64 shown = Bench::monotonicNs();
    painted.wait();
    const qint64 end = Bench::monotonicNs();
    if (question->text() == before) fail("the quiz did not move on");
    step.push_back((shown - start) / 1e6);
    paintedStep.push_back((end - start) / 1e6);
  }
  times.step.push_back(Bench::median(step));
  times.painted.push_back(Bench::median(paintedStep));
  formQ.reject();
  waitUntilIdle();
}

void benchQuiz(Program& program, const BenchData& data, int runs) {
  constexpr int kSteps = 25;
  TFormQ& formQ = program.windows->FormQ;
  QuizTimes large, small, warmUp;
  SelectBook(program.ctx, &program.formMenu, data.smallBook());
  runQuiz(formQ, 3, warmUp);
  // A quiz must stop before its end: a finished quiz would store a result.
  const int smallSteps = std::min(kSteps, BenchData::kSmallQuestions - 1);
  for (int run = 0; run < runs; ++run) {
    for (const bool largeBook : {run % 2 == 0, run % 2 == 1}) {
      SelectBook(program.ctx, &program.formMenu, largeBook ? data.largeBook() : data.smallBook());
      runQuiz(formQ, largeBook ? kSteps : smallSteps, largeBook ? large : small);
    }
  }
  std::printf("Quiz step: Judge (feedback dialog closed at once) + DispQuestion\n");
  std::printf("(median over %d runs of the median step of each quiz)\n", runs);
  printRow("10-question book", small.step);
  printRow("100,000-question book", large.step, &small.step);
  printRow("10-question book, until painted", small.painted);
  printRow("100,000-question book, until painted", large.painted, &small.painted);
  printRow("quiz opened until painted, 10 questions", small.open);
  printRow("quiz opened until painted, 100,000 questions", large.open, &small.open);
  std::printf("  target: under 16 ms and independent of the book's size\n\n");
}

// --- the ranking ------------------------------------------------------------

// Shows `report` and waits until its grid has painted the first page.
double openRanking(ResultReport& report, const QString& expectedBook) {
  auto* grid = report.findChild<QAbstractItemView*>(QStringLiteral("DBGrid1"));
  auto* combo = report.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  if (!grid || !combo) fail("no DBGrid1 or ComboBox1");
  PaintWaiter painted(grid->viewport());
  const qint64 start = Bench::monotonicNs();
  report.show();
  if (!painted.wait()) fail("the ranking grid was not painted");
  const double ms = (Bench::monotonicNs() - start) / 1e6;
  if (combo->count() != BenchData::kBooksWithResults || combo->currentText() != expectedBook ||
      grid->model()->rowCount() == 0)
    fail("the ranking does not show the expected book");
  report.reject();
  waitUntilIdle();
  return ms;
}

QString shellScript(const BenchData& data, bool withBookList, const QString& bookName) {
  const QString folder = data.dataFolder();
  QString script;
  script += QStringLiteral("ATTACH '%1/Krecord.DB' AS t1;\n").arg(folder);
  script += QStringLiteral("ATTACH '%1/Kuser.DB' AS t2;\n").arg(folder);
  // The same names the program's queries use, made the same way (names are
  // matched without regard to case, so "Krecord.db" is this view too).
  script += QStringLiteral("CREATE TEMP VIEW \"Krecord.DB\" AS SELECT * FROM t1.data;\n");
  script += QStringLiteral("CREATE TEMP VIEW \"Kuser.DB\" AS SELECT * FROM t2.data;\n");
  script += QStringLiteral(".parameter set :parBookName \"'%1'\"\n").arg(bookName);
  script += QStringLiteral(".output /dev/null\n");
  if (withBookList) script += ReportQueries::bookList().join(QLatin1Char('\n')) + ";\n";
  script += ReportQueries::results(ReportQueries::Order::ByRate).join(QLatin1Char('\n')) + ";\n";
  return script;
}

double runShell(const QString& sqlite3, const QString& scriptFile) {
  const Spawn::Finished finished = Spawn::runSqliteScript(sqlite3, scriptFile);
  if (finished.exitCode != 0) fail("the sqlite3 shell failed");
  return finished.ms();
}

void benchRanking(Program& program, const BenchData& data, int runs) {
  const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (sqlite3.isEmpty()) fail("sqlite3 shell not found (Debian package sqlite3)");
  const QString firstBook = BenchData::resultBookName(0);
  QTemporaryDir dir;
  const QString rankingOnly = dir.filePath(QStringLiteral("ranking.sql"));
  const QString bothQueries = dir.filePath(QStringLiteral("both.sql"));
  for (const auto& [file, withList] : {std::pair{rankingOnly, false}, {bothQueries, true}}) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) fail("cannot write the shell script");
    out.write(shellScript(data, withList, firstBook).toUtf8());
  }

  // The program makes the window once at start-up; its first showing in a
  // run finds no book chosen before, later showings first reopen the results
  // of the book chosen last. A fresh window per run stands for the first.
  auto firstShowing = [&] {
    TFormScore fresh(program.ctx);
    return openRanking(fresh, firstBook);
  };
  ResultReport& shared = program.windows->FormScore;
  std::vector<double> first, later, shellRanking, shellBoth;
  firstShowing();  // warm-up
  openRanking(shared, firstBook);
  runShell(sqlite3, bothQueries);
  for (int run = 0; run < runs; ++run) {
    first.push_back(firstShowing());
    later.push_back(openRanking(shared, firstBook));
    shellRanking.push_back(runShell(sqlite3, rankingOnly));
    shellBoth.push_back(runShell(sqlite3, bothQueries));
  }
  std::printf("Reports: ranking opened on %d results of %d books, first book %d results\n",
              BenchData::kResults, BenchData::kBooksWithResults,
              BenchData::kResults / BenchData::kBooksWithResults);
  std::printf("(median of %d runs; the shell's whole process, output to /dev/null)\n", runs);
  printRow("sqlite3 shell: ranking query", shellRanking);
  printRow("sqlite3 shell: book list + ranking queries", shellBoth);
  printRow("TFormScore first showing, first page painted", first);
  printRow("TFormScore later showing, first page painted", later);
  auto ratios = [&](const char* label, const std::vector<double>& reference) {
    std::printf("  %-46s first %.2f (min %.2f), later %.2f (min %.2f)\n", label,
                Bench::ratio(Bench::median(first), Bench::median(reference)),
                Bench::ratio(minimum(first), minimum(reference)),
                Bench::ratio(Bench::median(later), Bench::median(reference)),
                Bench::ratio(minimum(later), minimum(reference)));
  };
  ratios("ratio to the shell's ranking query", shellRanking);
  ratios("ratio to the shell's two queries", shellBoth);
  std::printf("  target: ratio <= 1.5\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: korubera_window_bench <data root> [runs]\n");
    return 2;
  }
  const BenchData data(args[1]);
  const int runs = args.size() > 2 ? args[2].toInt() : 9;

  NullDialogs dialogs;
  Program program(data.dataFolder(),
                  BenchData::settingsFile(data.dataFolder(), QStringLiteral("korubera")), dialogs);
  try {
    PaintWaiter painted(&program.formMenu);
    if (!program.start()) fail("the program would not start on the benchmark data");
    painted.wait();
    benchSelectBook(program, data, runs);
    benchQuiz(program, data, runs);
    benchRanking(program, data, runs);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "window bench: %s\n", qPrintable(error.message()));
    return 1;
  }
  if (dialogs.boxes() > 0) fail("a message box came up; the figures above are not valid");
  return 0;
}
