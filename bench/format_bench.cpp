// Prints how long importing and exporting a book of 100,000 questions takes
// as Moodle XML, against the same questions as CSV in the same run, and how
// much memory reading each file takes.
//
// Import: the preview of every question (the file read and every question
// judged) and the import into a new book made from the template, in one
// transaction, for the Moodle XML file and for the CSV file of the same
// questions: as the dialog does it (the preview, then the file read again
// for the book) and as the command does it (judged and written in one
// reading, BookImport::runChecked). Export: one SELECT and the file
// written, in both formats. Beside the wall-clock times, the processor time
// of the whole process (every thread).
//
// The stages of the Moodle XML import, each a reading of its own on one
// thread, in processor time: QXmlStreamReader's tokens alone, the reader
// (MoodleXml::read: tokens to questions), and the preview (the reader and
// the judging of every question).
// Memory: a child process of this program reads one file (the preview and
// the good rows read again, as the import does, without the book) and
// reports its peak resident memory; a file of a tenth of the questions
// shows whether the peak grows with the file.
//
// Beside them, in the same runs, what no import or export of these files
// can go below: QXmlStreamReader reading every token of the XML file (the
// import reads the file twice: for the preview, then again for the book),
// and each file's bytes written through SafeFile alone (written, synced,
// renamed), as every export writes them. Then each import and export with
// its floor taken off, against the whole CSV path: how far the work of this
// format's own is from the floor, in units of the CSV import or export.
//
// Usage: korubera_format_bench [runs]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <ctime>
#include <functional>

#include "BenchBook.h"
#include "BenchStats.h"
#include "BookImport.h"
#include "MoodleXml.h"
#include "ProcMemory.h"
#include "Progress.h"
#include "QuestionFormats.h"
#include "SafeFile.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

const QByteArray kPassword = QByteArrayLiteral("bench-password");
constexpr int kQuestions = 100'000;

// The benchmark's questions, with the characters markup has to escape.
QList<BookQuestion::Question> formatQuestions(int count) {
  return benchQuestions(count, QStringLiteral("解説 %1 は\"引用\"と<記号>&を含む"));
}

// The child: reads `path` as the import does, without a book, and prints
// its peak resident memory in KiB.
int readOnly(const QString& path) {
  NoProgress progress;
  const auto preview = QuestionFormats::preview(path, {}, {}, progress);
  int taken = 0;
  QuestionFormats::forEachGoodRow(path, preview, {}, progress,
                                  [&](const BookQuestion::Question&) { ++taken; });
  std::printf("%d %lld\n", taken, static_cast<long long>(ProcMemory::own().peakKb));
  return taken == preview.rowCount ? 0 : 1;
}

qint64 peakKbOf(const QString& path) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), path});
  if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
    std::fprintf(stderr, "reading %s failed\n", qPrintable(path));
    std::exit(1);
  }
  return child.readAllStandardOutput().trimmed().split(' ').value(1).toLongLong();
}

// Reads every token of the XML file at `path`, doing nothing with them.
void readTokens(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::exit(1);
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) xml.readNext();
  if (xml.hasError()) std::exit(1);
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::exit(1);
  return file.readAll();
}

// Processor time of the whole process, every thread, in milliseconds.
double cpuMs() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

// Wall-clock and processor time of `work`, appended to `wall` and `cpu`.
void timeBoth(std::vector<double>& wall, std::vector<double>& cpu,
              const std::function<void()>& work) {
  const double start = cpuMs();
  wall.push_back(Bench::timeMs(work));
  cpu.push_back(cpuMs() - start);
}

// MoodleXml::read over the file at `path`, doing nothing with the questions.
void readQuestions(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::exit(1);
  FormatReading::Reading reading;
  reading.name = path;
  int count = 0;
  reading.visit = [&](FormatReading::Found&&) { ++count; };
  MoodleXml::read(file, reading);
  if (count != kQuestions) std::exit(1);
}

void print(const char* what, double ms, double csvMs) {
  std::printf("%-44s %8.1f ms   CSV %8.1f ms   ratio %.2f\n", what, ms, csvMs,
              Bench::ratio(ms, csvMs));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--read")
    return readOnly(QString::fromLocal8Bit(argv[2]));
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

  QTemporaryDir dir;
  const QString folder = dir.path();
  const auto at = [&](const char* name) { return QDir(folder).filePath(QLatin1String(name)); };
  TableFile::create(at("TableDef.DB"), Layouts::book(), kPassword);
  TSession session;
  session.AddPassword(kPassword);

  {
    const auto questions = formatQuestions(kQuestions);
    writeBenchFile(at("book.xml"), QuestionFormats::text(questions, BookFormat::MoodleXml,
                                                         QStringLiteral("bench")));
    writeBenchFile(at("book.csv"),
                   QuestionFormats::text(questions, BookFormat::Csv, QStringLiteral("bench"),
                                         TextEncoding::Utf8WithBom));
    writeBenchFile(at("tenth.xml"),
                   QuestionFormats::text(formatQuestions(kQuestions / 10), BookFormat::MoodleXml,
                                         QStringLiteral("bench")));
  }
  std::printf("book of %d questions: Moodle XML %.1f MiB, CSV %.1f MiB, %d runs each\n", kQuestions,
              QFileInfo(at("book.xml")).size() / 1048576.0,
              QFileInfo(at("book.csv")).size() / 1048576.0, runs);

  const QByteArray bytes[2] = {bytesOf(at("book.xml")), bytesOf(at("book.csv"))};
  std::vector<double> previewMs[2], previewCpuMs[2], importMs[2], commandMs[2], commandCpuMs[2],
      exportMs[2], exportCpuMs[2], writeMs[2], tokensMs, tokensCpuMs, readMs, readCpuMs;
  const char* files[2] = {"book.xml", "book.csv"};
  const BookFormat formats[2] = {BookFormat::MoodleXml, BookFormat::Csv};
  const char* outs[2] = {"out.xml", "out.csv"};
  for (int run = 0; run < runs; ++run) {
    for (int f = 0; f < 2; ++f) {
      const QString book = at("book.kqb");
      QFile::remove(book);
      NoProgress progress;
      QuestionImport::Preview preview;
      timeBoth(previewMs[f], previewCpuMs[f],
               [&] { preview = QuestionFormats::preview(at(files[f]), {}, {}, progress); });
      if (preview.goodRowCount != kQuestions) {
        std::fprintf(stderr, "%s: the preview found problems\n", files[f]);
        return 1;
      }
      importMs[f].push_back(previewMs[f].back() + Bench::timeMs([&] {
                              BookImport::runFile(at(files[f]), preview, {},
                                                  BookImport::Target::NewBook, book, folder,
                                                  session, progress);
                            }));
      const std::clock_t exportCpu = std::clock();
      exportMs[f].push_back(Bench::timeMs([&] {
        QuestionFormats::toFile(
            book, session, at(outs[f]), formats[f],
            formats[f] == BookFormat::Csv ? TextEncoding::Utf8WithBom : TextEncoding::Utf8);
      }));
      exportCpuMs[f].push_back(1000.0 * double(std::clock() - exportCpu) / CLOCKS_PER_SEC);
      QFile::remove(book);
      timeBoth(commandMs[f], commandCpuMs[f], [&] {
        BookImport::runChecked(at(files[f]), {}, {}, BookImport::Target::NewBook, book, folder,
                               session, progress, [](const QuestionImport::Preview&) {});
      });
      writeMs[f].push_back(Bench::timeMs([&] { SafeFile::write(at("written"), bytes[f]); }));
    }
    timeBoth(tokensMs, tokensCpuMs, [&] { readTokens(at(files[0])); });
    timeBoth(readMs, readCpuMs, [&] { readQuestions(at(files[0])); });
  }
  const auto median = [](const std::vector<double>& values) { return Bench::median(values); };
  print("import: the preview of every question", median(previewMs[0]), median(previewMs[1]));
  print("import: the preview, processor time", median(previewCpuMs[0]), median(previewCpuMs[1]));
  print("import as the dialog: preview, book written", median(importMs[0]), median(importMs[1]));
  print("import as the command: one reading", median(commandMs[0]), median(commandMs[1]));
  print("import as the command, processor time", median(commandCpuMs[0]), median(commandCpuMs[1]));
  print("export (select, file written)", median(exportMs[0]), median(exportMs[1]));
  // What of it was the processor's work; the rest is waiting for the disk.
  print("export: processor time", median(exportCpuMs[0]), median(exportCpuMs[1]));
  const double tokens = median(tokensMs);
  std::printf(
      "floor: QXmlStreamReader reading every token   %8.1f ms   twice %8.1f ms = %.2f x the CSV "
      "import\n",
      tokens, 2 * tokens, Bench::ratio(2 * tokens, median(importMs[1])));
  print("floor: the file's bytes written by SafeFile", median(writeMs[0]), median(writeMs[1]));
  std::printf(
      "Moodle XML stages, processor time on one thread: tokens %.1f ms, questions read "
      "%.1f ms (wall %.1f ms)\n",
      median(tokensCpuMs), median(readCpuMs), median(readMs));
  // Above the floor: the command reads the file once, the dialog twice;
  // every export ends with its bytes written.
  print("above the floor: the command less one token reading", median(commandMs[0]) - tokens,
        median(commandMs[1]));
  print("  the same, processor time", median(commandCpuMs[0]) - median(tokensCpuMs),
        median(commandCpuMs[1]));
  print("above the floor: the dialog less two token readings", median(importMs[0]) - 2 * tokens,
        median(importMs[1]));
  print("above the floor: export less its bytes written", median(exportMs[0]) - median(writeMs[0]),
        median(exportMs[1]));
  print("  against the CSV export less its bytes written", median(exportMs[0]) - median(writeMs[0]),
        median(exportMs[1]) - median(writeMs[1]));

  const qint64 tenth = peakKbOf(at("tenth.xml"));
  const qint64 whole = peakKbOf(at("book.xml"));
  const qint64 csv = peakKbOf(at("book.csv"));
  std::printf(
      "peak memory reading: Moodle XML of %d questions %lld KiB, of %d questions %lld "
      "KiB; CSV of %d questions %lld KiB\n",
      kQuestions / 10, static_cast<long long>(tenth), kQuestions, static_cast<long long>(whole),
      kQuestions, static_cast<long long>(csv));
  return 0;
}
