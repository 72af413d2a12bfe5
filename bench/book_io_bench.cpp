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
//
// Usage: korubera_book_io_bench [runs] [sqlite3 shell]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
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

  std::vector<double> previewMs, writeMs, importMs, shellImportMs, exportMs, shellExportMs;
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

    QFile::remove(reference);
    shellImportMs.push_back(
        shellMs(shell, reference,
                QStringLiteral("CREATE TABLE data (Question TEXT, Correct TEXT, Mistake1 TEXT, "
                               "Mistake2 TEXT, CorrectAnswer TEXT);\n"
                               ".import --csv --skip 1 %1 data\n")
                    .arg(plainCsvPath),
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
  print("export (select, CSV written)", Bench::median(exportMs), Bench::median(shellExportMs));
  return 0;
}
