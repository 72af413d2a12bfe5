// Prints how long the table store takes on large tables: opening a book of
// 100,000 questions against one of 10, reading every row, stepping through
// results in index order, and the report queries over 1,000,000 results; then the peak memory of
// the process.
//
// Usage: korubera_store_bench

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "DataFolder.h"
#include "MaintenanceWord.h"
#include "RecordStatistics.h"
#include "TDatabase.h"
#include "TQuery.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

// The same bytes protect the books made by makeBook and go to the session in main, which opens
// those books through TTable, so both sides must keep using this one constant.
const QByteArray kPassword = QByteArrayLiteral("bench-password");

// Fills an existing table file with `rows` rows from `bind` in one
// transaction, straight through SQLite, so generating data stays quick.
void fill(const QString& path, const char* insertSql, int rows,
          const std::function<void(sqlite3_stmt*, int)>& bind) {
  // Opened without SQLITE_OPEN_CREATE, so the table file must already have been made by
  // TableFile::create.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Without an enclosing transaction SQLite would commit every insert by itself, which for a
  // million rows would dominate the set-up time.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, insertSql, -1, &stmt, nullptr);
  for (int i = 0; i < rows; ++i) {
    bind(stmt, i);
    // An INSERT that returns no rows ends in SQLITE_DONE; anything else, such as a broken
    // constraint, stops the benchmark before COMMIT, so no figures are taken on a half-filled
    // table.
    if (sqlite3_step(stmt) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    // Makes the statement ready to run again but keeps its bound values, so `bind` has to set
    // every parameter for each row or the previous row's value is stored again.
    sqlite3_reset(stmt);
  }
  // Finalized before the close, because sqlite3_close refuses a connection that still has
  // statements.
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once: callers pass temporaries from toUtf8()
// that are gone before fill steps the statement. `index` counts from 1, as in ?1.
void bindText(sqlite3_stmt* stmt, int index, const QByteArray& utf8) {
  sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void makeBook(const QString& path, int questions) {
  TableFile::create(path, Layouts::book(), kPassword);
  fill(path,
       "INSERT INTO data (Question, Correct, Mistake1, Mistake2, CorrectAnswer) "
       "VALUES (?1, ?2, ?3, ?4, ?5)",
       questions, [](sqlite3_stmt* stmt, int i) {
         // Numbers start at 0, so row 7 gets 問題 7 and 正解7. The question must not be empty, since
         // openFirstRow takes an empty one as a failed read.
         bindText(stmt, 1, QStringLiteral("問題 %1: 次のうち正しいものはどれか").arg(i).toUtf8());
         bindText(stmt, 2, QStringLiteral("正解%1").arg(i).toUtf8());
         bindText(stmt, 3, QStringLiteral("誤り%1").arg(i).toUtf8());
         bindText(stmt, 4, QStringLiteral("間違い%1").arg(i).toUtf8());
         bindText(stmt, 5, QStringLiteral("解説 %1").arg(i).toUtf8());
       });
}

// Median milliseconds of `runs` runs of `work`.
double medianMs(int runs, const std::function<void()>& work) {
  // Every run counts, the first one included; sorting pushes a slow cold run to the end, where it
  // does not move the median. `runs` must be at least 1, and odd for a true middle: 21 runs give
  // index 10, 5 runs give index 2.
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    work();
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// VmHWM is the highest resident size the process has reached so far and does not drop when memory
// is freed, so each call covers everything done before it. Where /proc or the line is missing, the
// result is "unknown".
QString peakRss() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
  const auto match =
      QRegularExpression(QStringLiteral(R"(VmHWM:\s*(\d+ kB))")).match(status.readAll());
  return match.hasMatch() ? match.captured(1) : QStringLiteral("unknown");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Declared before the session, database and query, so it is destroyed after them and the folder
  // is removed only once they are gone.
  QTemporaryDir dir;
  TSession session;
  session.AddPassword(kPassword);
  TDatabase database(session);
  database.setPath(dir.path());

  // A new data folder as the set-up command makes it: the three shared tables
  // and a sample book of 16 questions; hashing the word is timed apart.
  {
    QElapsedTimer hashing;
    hashing.start();
    const QByteArray hash = MaintenanceWord::hash(QStringLiteral("benchword"));
    const double hashMs = hashing.nsecsElapsed() / 1e6;
    QList<DataFolder::Question> sample;
    for (int i = 0; i < 16; ++i)
      sample.append({QStringLiteral("問題%1").arg(i), QStringLiteral("正答"),
                     QStringLiteral("誤答一"), QStringLiteral("誤答二"), QStringLiteral("解説")});
    int folderNumber = 0;
    const double createMs = medianMs(5, [&] {
      // The counter gives each of the five runs a fresh folder, datafolder0 to datafolder4, so no
      // run meets files left by an earlier one.
      const QString folder = dir.filePath(QStringLiteral("datafolder%1").arg(folderNumber++));
      QDir().mkpath(folder);
      DataFolder::create(folder, hash, sample);
    });
    std::printf("creating a data folder: %.1f ms (median of 5); hashing the word: %.0f ms\n",
                createMs, hashMs);
    // Printed before the large tables are generated, because the peak can only rise from here.
    std::printf("peak RSS (VmHWM) after creating data folders: %s\n", qPrintable(peakRss()));
  }

  QElapsedTimer setup;
  setup.start();
  makeBook(dir.filePath(QStringLiteral("Large.kqb")), 100000);
  makeBook(dir.filePath(QStringLiteral("Small.kqb")), 10);
  TableFile::create(dir.filePath(QStringLiteral("Kuser.DB")), Layouts::user());
  fill(dir.filePath(QStringLiteral("Kuser.DB")), "INSERT INTO data (UserName) VALUES (?1)", 1000,
       [](sqlite3_stmt* stmt, int i) {
         bindText(stmt, 1, QStringLiteral("利用者%1").arg(i).toUtf8());
       });
  TableFile::create(dir.filePath(QStringLiteral("Krecord.DB")), Layouts::record());
  fill(dir.filePath(QStringLiteral("Krecord.DB")),
       "INSERT INTO data (UserID, BookName, Rate, EDate) VALUES (?1, ?2, ?3, ?4)", 1000000,
       [](sqlite3_stmt* stmt, int i) {
         // Result 1042 belongs to user 43 and book 42. Each of the 100 books gets 10,000 results,
         // and the IDs 1 to 1000 match the number of users filled above, which the ranking query
         // joins on.
         sqlite3_bind_int64(stmt, 1, 1 + i % 1000);
         bindText(stmt, 2, QStringLiteral("問題集%1").arg(i % 100).toUtf8());
         sqlite3_bind_double(stmt, 3, (i * 7919 % 1001) / 10.0);
         // Days stop at 28 so that every month has them, and both parts are padded to two digits
         // so that text order is date order: row 13 gives 2024-02-14.
         bindText(stmt, 4,
                  QStringLiteral("2024-%1-%2T10:00:00.000")
                      .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                      .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                      .toUtf8());
       });
  std::printf("data generated in %.1f s\n", setup.elapsed() / 1000.0);

  auto openFirstRow = [&](const QString& name) {
    // A new TTable in each run makes every sample pay for a full open, not just for reading a row.
    return medianMs(21, [&] {
      TTable table(database);
      table.TableName = name;
      table.ReadOnly = true;
      table.Open();
      if (table.AsString(Col::Question).isEmpty()) std::exit(1);
    });
  };
  std::printf("open + first row, 100,000-question book: %.2f ms (median of 21)\n",
              openFirstRow(QStringLiteral("Large.kqb")));
  std::printf("open + first row,      10-question book: %.2f ms (median of 21)\n",
              openFirstRow(QStringLiteral("Small.kqb")));

  {
    QElapsedTimer timer;
    timer.start();
    TTable table(database);
    table.TableName = QStringLiteral("Large.kqb");
    table.ReadOnly = true;
    table.Open();
    qint64 rows = 0, bytes = 0;
    for (; !table.Eof(); table.Next()) {
      ++rows;
      // Fetching the question makes the loop pay for each row's text as well as for stepping.
      bytes += table.AsString(Col::Question).size();
    }
    std::printf("read all %lld rows of the large book with Next: %.0f ms\n", rows,
                timer.nsecsElapsed() / 1e6);
  }

  {
    // Results share their book name by the ten thousand: index order must
    // still step in constant time.
    TTable table(database);
    table.TableName = QStringLiteral("Krecord.DB");
    table.ReadOnly = true;
    table.IndexName = QStringLiteral("BookName");
    QElapsedTimer timer;
    timer.start();
    table.Open();
    // With 10,000 results per book name, this many steps from the first row cross one whole run of
    // equal names and reach the next.
    for (int i = 0; i < 10000 && !table.Eof(); ++i) table.Next();
    std::printf("open results in BookName order and step 10,000 rows: %.0f ms\n",
                timer.nsecsElapsed() / 1e6);
  }

  TQuery query(session);
  query.DatabaseName = dir.path();
  query.SQL = QStringList{QStringLiteral("SELECT Krecord.\"BookName\" , Kuser.\"UserName\" , "),
                          QStringLiteral(" Krecord.\"Rate\" , Krecord.\"EDate\""),
                          QStringLiteral("FROM \"Krecord.DB\" Krecord , \"Kuser.DB\" Kuser"),
                          QStringLiteral("WHERE ( Kuser.UserID = Krecord.UserID )"),
                          QStringLiteral(" And Krecord.\"BookName\" = :parBookName"),
                          QStringLiteral("ORDER BY"),
                          QStringLiteral(" Krecord.\"Rate\" desc")};
  // Set once; the runs below close and reopen the query and rely on the value staying in place.
  query.setParamText(QStringLiteral("parBookName"), QStringLiteral("問題集42"));
  const double ranking = medianMs(5, [&] {
    // Closing first makes each Open execute the query anew. The page is fetched inside the timing,
    // and anything but 50 of the book's 10,000 results ends the benchmark.
    query.Close();
    query.Open();
    if (query.fetch(50).size() != 50) std::exit(1);
  });
  std::printf("ranking query, 1,000,000 results of 100 books, first page of 50: %.1f ms\n",
              ranking);
  query.Close();

  query.SQL = QStringList{QStringLiteral("SELECT DISTINCT Krecord.BookName"),
                          QStringLiteral("FROM \"Krecord.db\" Krecord"), QStringLiteral("ORDER BY"),
                          QStringLiteral(" Krecord.BookName")};
  // Has to run before the statistics are written below, or there would be no figure without them.
  // Asking for 1000 rows when 100 names exist shows that the list is complete and free of
  // duplicates.
  const double bookList = medianMs(5, [&] {
    query.Close();
    query.Open();
    if (query.fetch(1000).size() != 100) std::exit(1);
  });
  std::printf("book list query over 1,000,000 results, no statistics: %.1f ms\n", bookList);
  query.Close();

  // What the reports do before their first book list on this folder: write
  // the planner's statistics once; the unchanged query then seeks once per
  // book.
  const QString records = dir.filePath(QStringLiteral("Krecord.DB"));
  QElapsedTimer analysing;
  analysing.start();
  if (!RecordStatistics::refreshIfStale(records, session)) std::exit(1);
  const double statistics = analysing.nsecsElapsed() / 1e6;
  // The records have not changed since the call above, so these runs time only the check.
  const double check = medianMs(5, [&] { RecordStatistics::refreshIfStale(records, session); });
  // The SQL text is the same as for `bookList`, so the two figures differ by the effect of the
  // statistics.
  const double bookListWithStatistics = medianMs(5, [&] {
    query.Close();
    query.Open();
    if (query.fetch(1000).size() != 100) std::exit(1);
  });
  std::printf("statistics written once (ANALYZE): %.1f ms; checking them later: %.2f ms\n",
              statistics, check);
  std::printf("book list query over 1,000,000 results, with statistics: %.1f ms\n",
              bookListWithStatistics);
  query.Close();

  // This peak covers the whole process, including the generation of the data.
  std::printf("peak RSS (VmHWM): %s\n", qPrintable(peakRss()));
  return 0;
}
