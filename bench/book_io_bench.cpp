// Prints how long importing and exporting a book of 100,000 questions takes,
// against the sqlite3 shell doing the same with `.import` and `.mode csv` on
// the same data in the same run.
//
// Import: reading the CSV file, the preview of every row (encoding,
// separator, capacities, characters, duplicates, quality warnings) and the
// import into a new book made from the template, in one transaction. The
// shell: `.import --csv --skip 1` of the same file into a new database file's table of
// the five text columns.
// Export: one SELECT and the CSV file written (UTF-8 with its byte order
// mark), against the shell's `.mode csv` with headers into a file.
// Import as a user runs it: `korubera-setup import-book` (found beside this
// program) of a file with a quoted comma in each row, as a whole process,
// against `sqlite3 new.db "CREATE TABLE ..." ".import --csv --skip 1 ..."`
// as a whole process, in pairs of alternating order; with the peak memory
// of each.
//
// Usage: korubera_book_io_bench [runs] [sqlite3 shell]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "BenchBook.h"
#include "BenchStats.h"
#include "BookExport.h"
#include "BookImport.h"
#include "Progress.h"
#include "QuestionImport.h"
#include "Spawn.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

const QByteArray kPassword = QByteArrayLiteral("bench-password");
constexpr int kQuestions = 100'000;

double shellMs(const QString& shell, const QString& database, const QString& commands,
               const QString& folder) {
  const QString script = QDir(folder).filePath(QStringLiteral("commands.sql"));
  writeBenchFile(script, commands.toUtf8());
  Spawn::Options options;
  options.program = shell;
  options.args = {database};
  options.stdinFile = script;
  const Spawn::Finished done = Spawn::run(options);
  if (done.exitCode != 0) {
    std::fprintf(stderr, "the sqlite3 shell failed\n");
    std::exit(1);
  }
  return done.ms();
}

const QString kShellTable = QStringLiteral(
    "CREATE TABLE data (Question TEXT, Correct TEXT, Mistake1 TEXT, Mistake2 TEXT, "
    "CorrectAnswer TEXT)");

Spawn::Finished spawnOrFail(const Spawn::Options& options, const char* what) {
  const Spawn::Finished done = Spawn::run(options);
  if (done.exitCode != 0) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
  }
  return done;
}

// A data folder made by `korubera-setup init`, the word piped in.
QString setupFolder(const QString& setup, const QString& root) {
  const QString folder = QDir(root).filePath(QStringLiteral("setup-folder"));
  QDir().mkpath(folder);
  const QString word = QDir(root).filePath(QStringLiteral("word.txt"));
  writeBenchFile(word, QByteArrayLiteral("bench-word-1234\nbench-word-1234\n"));
  Spawn::Options options;
  options.program = setup;
  options.args = {QStringLiteral("init"), folder};
  options.stdinFile = word;
  spawnOrFail(options, "korubera-setup init");
  return folder;
}

// The peak resident memory of a run of `options`, in MiB, through GNU time
// (Debian package time), which forks its child: the peak that wait4 reports
// for a child started with posix_spawn counts this benchmark's own memory,
// which the child shares until it execs. -1 without GNU time.
double peakMiB(const Spawn::Options& options, const QString& folder) {
  const QString time = QStandardPaths::findExecutable(QStringLiteral("time"));
  if (time.isEmpty()) return -1;
  const QString out = QDir(folder).filePath(QStringLiteral("peak.txt"));
  Spawn::Options timed = options;
  timed.program = time;
  timed.args = QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), out,
                           options.program} +
               options.args;
  spawnOrFail(timed, "GNU time");
  QFile file(out);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().trimmed().toDouble() / 1024.0;
}

void printProcesses(const char* what, const std::vector<double>& ms,
                    const std::vector<double>& shellMs, const std::vector<double>& peakMiB,
                    const std::vector<double>& shellPeakMiB) {
  std::printf("%-48s %7.1f ms   shell %7.1f ms   ratio %.2f (min %.2f)\n", what, Bench::median(ms),
              Bench::median(shellMs), Bench::ratio(Bench::median(ms), Bench::median(shellMs)),
              Bench::ratio(*std::min_element(ms.begin(), ms.end()),
                           *std::min_element(shellMs.begin(), shellMs.end())));
  std::printf("%-48s %7.1f MiB  shell %7.1f MiB\n", "  peak resident memory (GNU time %M)",
              Bench::median(peakMiB), Bench::median(shellPeakMiB));
}

// korubera-setup import-book against the shell's .import, each a whole
// process, on a file with a quoted comma in each row.
void benchWholeImport(const QString& shell, const QString& root, int runs) {
  const QString setup =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("korubera-setup"));
  if (!QFileInfo(setup).isExecutable()) {
    std::fprintf(stderr, "korubera-setup not found beside the benchmark\n");
    std::exit(1);
  }
  const QString folder = setupFolder(setup, root);
  const QByteArray csv =
      BookExport::text(benchQuestions(kQuestions, QStringLiteral("解説 %1, は\"引用\"を含む")),
                       QStringLiteral("bench"))
          .mid(3);  // without the byte order mark, which the shell would take as text
  const QString csvPath = QDir(root).filePath(QStringLiteral("comma.csv"));
  writeBenchFile(csvPath, csv);
  const QString book = QDir(root).filePath(QStringLiteral("whole.kqb"));
  const QString reference = QDir(root).filePath(QStringLiteral("whole.db"));

  Spawn::Options korubera;
  korubera.program = setup;
  korubera.args = {QStringLiteral("import-book"), folder, csvPath, book};
  Spawn::Options sqlite;
  sqlite.program = shell;
  sqlite.args = {reference, kShellTable,
                 QStringLiteral(".import --csv --skip 1 %1 data").arg(csvPath)};
  std::vector<double> ms, shellMs, peak, shellPeak;
  auto once = [&](bool ours) {
    QFile::remove(ours ? book : reference);
    const Spawn::Finished done =
        spawnOrFail(ours ? korubera : sqlite, ours ? "korubera-setup import-book" : "sqlite3");
    (ours ? ms : shellMs).push_back(done.ms());
  };
  once(true);  // warm-up
  once(false);
  ms.clear(), shellMs.clear();
  for (int run = 0; run < runs; ++run) {
    once(run % 2 == 0);
    once(run % 2 != 0);
  }
  // Memory from runs of their own, outside the timed ones.
  QFile::remove(book);
  peak.push_back(peakMiB(korubera, root));
  QFile::remove(reference);
  shellPeak.push_back(peakMiB(sqlite, root));
  std::printf("whole processes, CSV of %.1f MiB with a quoted comma in each row:\n",
              csv.size() / 1048576.0);
  printProcesses("korubera-setup import-book vs sqlite3 .import", ms, shellMs, peak, shellPeak);
}

void print(const char* what, double ms, double referenceMs) {
  std::printf("%-48s %7.1f ms   shell %7.1f ms   ratio %.2f\n", what, ms, referenceMs,
              Bench::ratio(ms, referenceMs));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const QString shell = QStandardPaths::findExecutable(argc > 2 ? QString::fromLocal8Bit(argv[2])
                                                                : QStringLiteral("sqlite3"));
  if (shell.isEmpty()) {
    std::fprintf(stderr, "the sqlite3 shell is not installed\n");
    return 1;
  }

  QTemporaryDir dir;
  const QString folder = dir.path();
  TableFile::create(QDir(folder).filePath(QStringLiteral("TableDef.DB")), Layouts::book(),
                    kPassword);
  TSession session;
  session.AddPassword(kPassword);

  // The CSV file as the export writes it; the shell gets the same text
  // without the byte order mark, which its .import would take as text.
  const QByteArray csv = BookExport::text(benchQuestions(kQuestions), QStringLiteral("bench"));
  const QString csvPath = QDir(folder).filePath(QStringLiteral("book.csv"));
  const QString plainCsvPath = QDir(folder).filePath(QStringLiteral("plain.csv"));
  writeBenchFile(csvPath, csv);
  writeBenchFile(plainCsvPath, csv.mid(3));
  std::printf("book of %d questions, CSV of %.1f MiB, %d runs each\n", kQuestions,
              csv.size() / 1048576.0, runs);

  std::vector<double> previewMs, writeMs, importMs, oneReadingMs, shellImportMs, exportMs,
      shellExportMs;
  const QString book = QDir(folder).filePath(QStringLiteral("book.kqb"));
  const QString reference = QDir(folder).filePath(QStringLiteral("reference.db"));
  for (int run = 0; run < runs; ++run) {
    QFile::remove(book);
    QuestionImport::Preview preview;
    NoProgress progress;
    previewMs.push_back(
        Bench::timeMs([&] { preview = QuestionImport::preview(csvPath, {}, {}, progress); }));
    if (preview.goodRowCount != kQuestions) {
      std::fprintf(stderr, "preview found problems\n");
      return 1;
    }
    // The import reads the file again and writes its good rows as it goes.
    writeMs.push_back(Bench::timeMs([&] {
      BookImport::runFile(csvPath, preview, {}, BookImport::Target::NewBook, book, folder, session,
                          progress);
    }));
    importMs.push_back(previewMs.back() + writeMs.back());
    // As the import command runs it: rows written as they are judged.
    QFile::remove(book);
    oneReadingMs.push_back(Bench::timeMs([&] {
      BookImport::runChecked(csvPath, {}, {}, BookImport::Target::NewBook, book, folder, session,
                             progress, [](const QuestionImport::Preview&) {});
    }));

    QFile::remove(reference);
    shellImportMs.push_back(shellMs(
        shell, reference,
        kShellTable + QStringLiteral(";\n.import --csv --skip 1 %1 data\n").arg(plainCsvPath),
        folder));

    const QString out = QDir(folder).filePath(QStringLiteral("out.csv"));
    exportMs.push_back(Bench::timeMs([&] { BookExport::toFile(book, session, out); }));
    shellExportMs.push_back(shellMs(
        shell, book,
        QStringLiteral(".headers on\n.mode csv\n.once %1\nSELECT Question, Correct, Mistake1, "
                       "Mistake2, CorrectAnswer FROM data ORDER BY QuestionID;\n")
            .arg(QDir(folder).filePath(QStringLiteral("shell-out.csv"))),
        folder));
  }

  const double shellImport = Bench::median(shellImportMs);
  print("import: reading and the preview of every row", Bench::median(previewMs), shellImport);
  print("import: the new book and its rows written", Bench::median(writeMs), shellImport);
  print("import: all of it", Bench::median(importMs), shellImport);
  print("import: judged and written in one reading", Bench::median(oneReadingMs), shellImport);
  print("export (select, CSV written)", Bench::median(exportMs), Bench::median(shellExportMs));
  benchWholeImport(shell, folder, runs);
  return 0;
}
