// Times the question analysis of one book the way its window gets it, on the
// benchmark data folder (1,000,000 results of 100 books, each with its 20
// answers in Kanswer.DB), in one process wired as main.cpp wires the program
// with the book "問題集00" current:
//   - the book's rows read (BookBulk::readRows), then its 10,000 quizzes
//     (200,000 answers) read with AnswerRecords::forEachBookQuiz and summed
//     by ItemAnalysis::Accumulator as they come, each timed; cold (the
//     system's whole file cache dropped first, as root: echo 3 >
//     /proc/sys/vm/drop_caches; otherwise only the pages of Krecord.DB and
//     Kanswer.DB, with posix_fadvise) and warm;
//   - beside them the sqlite3 shell reading the same answers (every column
//     of the book's rows, through the BookName index), cold and warm: the
//     floor of reading that book's answers once;
//   - the question analysis window shown until its grid is painted;
//   - peak memory (VmHWM) before and after.
//
// Usage: korubera_analysis_folder_bench <data root> [runs]
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "AnswerRecords.h"
#include "BenchData.h"
#include "BenchStats.h"
#include "BookBulk.h"
#include "ItemAnalysis.h"
#include "NullDialogs.h"
#include "ProcMemory.h"
#include "Program.h"
#include "QuestionAnalysisWindow.h"
#include "RecordStatistics.h"
#include "Spawn.h"
#include "StoreError.h"
#include "WaitForPaint.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "analysis folder bench: %s\n", what);
  std::exit(1);
}

// Drops the file's pages from the system's file cache (they are clean: the
// data is not being written), so the next read comes from the disk.
void dropFromCache(const QString& path) {
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
  if (fd < 0) fail("cannot open a table file to drop it from the cache");
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Drops the whole file cache when this runs as root (after writing out what
// is dirty), so that everything the analysis reads comes from the disk;
// false when it may not.
bool dropWholeCache() {
  ::sync();
  QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
  if (!drop.open(QIODevice::WriteOnly)) return false;
  return drop.write("3\n") == 2 && drop.flush();
}

// The sqlite3 shell's whole process reading every column of the book's
// answers (output to /dev/null): what reading them once costs without the
// program's work on them.
double shellReadsBook(const QString& sqlite3, const QString& scriptFile) {
  const Spawn::Finished finished = Spawn::runSqliteScript(sqlite3, scriptFile);
  if (finished.exitCode != 0) fail("the sqlite3 shell failed");
  return finished.ms();
}

QString shellScript(const QString& folder, const QString& bookName) {
  return QStringLiteral(
             "ATTACH '%1/Kanswer.DB' AS a;\n.output /dev/null\n"
             "SELECT UserID, EDate, QuestionNo, QuestionID, Question, Correct, Mistake1, "
             "Mistake2, Choice, Button, Seconds FROM a.data WHERE BookName = '%2';\n")
      .arg(folder, bookName);
}

qint64 processorNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Split {
  std::vector<double> book, streamed, total, processor;
  void print(const char* label) const {
    std::printf(
        "  %-8s book read %5.1f ms, answers read and analysed %7.1f ms, "
        "total %7.1f ms (processor time %6.1f ms)\n",
        label, Bench::median(book), Bench::median(streamed), Bench::median(total),
        Bench::median(processor));
  }
};

void analyseOnce(AppContext& ctx, const QString& bookName, Split& split) {
  QList<BookBulk::Row> book;
  ItemAnalysis::BookStats stats;
  const qint64 processorStart = processorNs();
  const double bookMs =
      Bench::timeMs([&] { book = BookBulk::readRows(ctx.book().path(), ctx.session()); });
  const double streamed = Bench::timeMs([&] {
    ItemAnalysis::Accumulator accumulator(book);
    AnswerRecords::forEachBookQuiz(ctx.exeFolder(), bookName, ctx.session(),
                                   [&](const RecordedQuiz& quiz) { accumulator.add(quiz); });
    stats = accumulator.finish();
  });
  if (stats.quizzes != BenchData::kResults / BenchData::kBooksWithResults ||
      stats.questions.size() != BenchData::kQuestionsPerResultBook || stats.changedAnswers != 0)
    fail("the analysis did not find every quiz and question of the book");
  split.book.push_back(bookMs);
  split.streamed.push_back(streamed);
  split.total.push_back(bookMs + streamed);
  split.processor.push_back((processorNs() - processorStart) / 1e6);
}

double openWindow(QuestionAnalysisWindow& window) {
  auto* grid = window.findChild<QAbstractItemView*>(QStringLiteral("GridQuestions"));
  if (!grid) fail("no GridQuestions");
  PaintWaiter painted(grid->viewport());
  const qint64 start = Bench::monotonicNs();
  window.show();
  if (!painted.wait(60000)) fail("the analysis grid was not painted");
  const double ms = (Bench::monotonicNs() - start) / 1e6;
  if (window.stats().quizzes != BenchData::kResults / BenchData::kBooksWithResults)
    fail("the window does not show the analysis of the current book");
  window.reject();
  waitUntilIdle();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: korubera_analysis_folder_bench <data root> [runs]\n");
    return 2;
  }
  const BenchData data(args[1]);
  const int runs = args.size() > 2 ? args[2].toInt() : 5;
  const QString folder = data.dataFolder();
  const QString bookName = BenchData::resultBookName(0);

  NullDialogs dialogs;
  Program program(folder, BenchData::settingsFile(folder, QStringLiteral("korubera-analysis")),
                  dialogs);
  Split cold, warm;
  std::vector<double> shellCold, shellWarm;
  std::vector<double> windowCold, windowWarm;
  ProcMemory idle, afterAnalysis, afterWindow;
  try {
    PaintWaiter painted(&program.formMenu);
    if (!program.start()) fail("the program would not start on the benchmark data");
    painted.wait();
    // As in a folder in use: the first report's book list writes the
    // results table's planner statistics.
    RecordStatistics::refreshIfStale(folder + QStringLiteral("/Krecord.DB"), program.ctx.session());
    idle = ProcMemory::own();
    const bool wholeCache = dropWholeCache();
    const auto dropTables = [&] {
      if (wholeCache && dropWholeCache()) return;
      dropFromCache(folder + QStringLiteral("/Krecord.DB"));
      dropFromCache(folder + QStringLiteral("/Kanswer.DB"));
    };
    std::printf("cold: %s\n", wholeCache ? "the whole file cache dropped (drop_caches)"
                                         : "the tables' pages dropped (posix_fadvise)");
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) fail("sqlite3 shell not found (Debian package sqlite3)");
    QTemporaryDir scripts;
    const QString script = scripts.filePath(QStringLiteral("book.sql"));
    {
      QFile out(script);
      if (!out.open(QIODevice::WriteOnly)) fail("cannot write the shell script");
      out.write(shellScript(folder, bookName).toUtf8());
    }
    for (int run = 0; run < runs; ++run) {
      dropTables();
      analyseOnce(program.ctx, bookName, cold);
      analyseOnce(program.ctx, bookName, warm);
      dropTables();
      shellCold.push_back(shellReadsBook(sqlite3, script));
      shellWarm.push_back(shellReadsBook(sqlite3, script));
    }
    afterAnalysis = ProcMemory::own();
    QuestionAnalysisWindow window(program.ctx, nullptr);
    for (int run = 0; run < runs; ++run) {
      dropTables();
      windowCold.push_back(openWindow(window));
      windowWarm.push_back(openWindow(window));
    }
    afterWindow = ProcMemory::own();
  } catch (const StoreError& error) {
    std::fprintf(stderr, "analysis folder bench: %s\n", qPrintable(error.message()));
    return 1;
  }
  if (dialogs.boxes() > 0) fail("a message box came up; the figures above are not valid");

  std::printf(
      "Question analysis of %s on the data folder: %d results of %d books, "
      "%d answers each (median of %d runs)\n",
      qPrintable(bookName), BenchData::kResults, BenchData::kBooksWithResults,
      BenchData::kQuestionsPerResultBook, runs);
  cold.print("cold");
  warm.print("warm");
  std::printf("  sqlite3 shell reading the book's answers: cold %.1f ms, warm %.1f ms\n",
              Bench::median(shellCold), Bench::median(shellWarm));
  std::printf("  window shown until its grid is painted: cold %.1f ms, warm %.1f ms\n",
              Bench::median(windowCold), Bench::median(windowWarm));
  std::printf(
      "  VmHWM: program idle %.1f MiB, after the analyses %.1f MiB (+%.1f), "
      "after the window %.1f MiB (+%.1f)\n",
      idle.peakKb / 1024.0, afterAnalysis.peakKb / 1024.0,
      (afterAnalysis.peakKb - idle.peakKb) / 1024.0, afterWindow.peakKb / 1024.0,
      (afterWindow.peakKb - idle.peakKb) / 1024.0);
  std::printf(
      "  target: the analysis of one book shows in under a second; "
      "under 20 MB added to the program's memory\n");
  return 0;
}
