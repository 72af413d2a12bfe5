// Prints what a class costs the classroom server, through the same client
// code the quiz windows use (ClassroomClient), each learner on a thread of
// its own with a connection of its own; and the same work on one local data
// folder through the table store. Afterwards it checks that every answer and
// result is on the server once.
//
//   A  40 learners, 50 questions, in lockstep: all 40 answer each question at
//      the same instant, then all finish at the same instant.
//   B  40 learners, 50 questions, each answer at a random moment of its
//      one-second slot, so the whole class finishes within the same second.
//   C  1,000 learners over one minute: one starts every 60 ms and answers
//      its 50 questions as fast as it can.
//
// It starts a PostgreSQL cluster of its own (tests/server/pg_cluster.sh) in
// a temporary folder on the loopback and removes it at the end.
//
// Usage: korubera_classroom_bench [--quick] [--no-sync]
//   --quick    B with 200 ms slots, C with 200 learners over 12 s
//   --no-sync  the server does not sync its writes to disk (fsync=off), to
//              tell the disk's share of a round trip from the rest

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "BookPath.h"
#include "ClassroomClient.h"
#include "FolderTable.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableLayout.h"

using namespace Classroom;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kQuestions = 50;
const QString kBook = QStringLiteral("教室ベンチ");
const QByteArray kPassword = QByteArrayLiteral("bench-password");

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Durations collected from many threads.
class Samples {
 public:
  void add(double ms) {
    std::lock_guard lock(mutex_);
    values_.push_back(ms);
  }
  double percentile(double p) {
    std::lock_guard lock(mutex_);
    if (values_.empty()) return 0;
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
    return sorted[index];
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return values_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<double> values_;
};

// When each learner answers each question and finishes.
struct Schedule {
  Clock::time_point start;
  std::chrono::milliseconds slot{0};  // one question per slot; 0: as fast as possible
  bool spread = false;                // a random moment of the slot, or its start
  Clock::time_point at(int step, QRandomGenerator& random) const {
    if (slot.count() == 0) return start;
    const auto offset =
        spread ? std::chrono::milliseconds(random.bounded(static_cast<int>(slot.count())))
               : std::chrono::milliseconds(0);
    return start + step * slot + offset;
  }
};

struct Figures {
  Samples answer;  // a round trip of one answer
  Samples later;   // the same without each learner's first answer
  Samples finish;  // storing the result
  std::atomic<int> failures{0};
  std::atomic<int> running{0};
  std::atomic<int> mostRunning{0};
  std::mutex mutex;
  Clock::time_point lastFinish;
  void finished() {
    std::lock_guard lock(mutex);
    lastFinish = std::max(lastFinish, Clock::now());
  }
  void entered() {
    const int now = ++running;
    int most = mostRunning.load();
    while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
    }
  }
};

// A learner on the server, as the quiz window will run it.
void serverLearner(const QString& connection, const QString& name, const Schedule& schedule,
                   Figures& figures) {
  figures.entered();
  QRandomGenerator random(QRandomGenerator::global()->generate());
  try {
    ClassroomClient client(connection);
    const QuizStart quiz = client.startQuiz(client.registerUser(name), kBook);
    for (int step = 0; step < kQuestions; ++step) {
      std::this_thread::sleep_until(schedule.at(step, random));
      const std::optional<Question> shown = client.nextQuestion(quiz.token);
      const auto start = Clock::now();
      client.answer(quiz.token, shown->place, 1 + static_cast<int>(random.bounded(3)), 2.0);
      const double ms = msSince(start);
      figures.answer.add(ms);
      // A new connection's first call of a server function plans its
      // statements; the later calls reuse those plans.
      if (step > 0) figures.later.add(ms);
    }
    std::this_thread::sleep_until(schedule.at(kQuestions, random));
    const auto start = Clock::now();
    client.finish(quiz.token);
    figures.finish.add(msSince(start));
    figures.finished();
  } catch (const ServerError& error) {
    ++figures.failures;
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error.message()));
  }
  --figures.running;
}

// The same learner on a local data folder: the user is looked up or added
// in Kuser.DB, the book is read through its cursor (the program records
// nothing per answer there), and the result is appended to Krecord.DB.
void localLearner(const QString& folder, const QString& name, const Schedule& schedule,
                  Figures& figures) {
  figures.entered();
  QRandomGenerator random(QRandomGenerator::global()->generate());
  try {
    TSession session;
    session.AddPassword(kPassword);
    qint64 user = 0;
    {
      FolderTable users(session, folder, DataFiles::kUser, FolderTable::Access::Editable,
                        Col::UserName);
      users->SetKey();
      users->SetKeyField(Col::UserName, name);
      if (!users->GotoKey()) {
        users->Insert();
        users->SetField(Col::UserName, name);
        users->Post();
      }
      user = users->AsInteger(Col::UserID);
    }
    FolderTable book(session, folder, bookTableFileName(kBook), FolderTable::Access::ReadOnly);
    int right = 0;
    for (int step = 0; step < kQuestions; ++step) {
      std::this_thread::sleep_until(schedule.at(step, random));
      const auto start = Clock::now();
      const QString correct = book->AsString(Col::Correct);
      const QString shown = book->AsString(Col::Question) + book->AsString(Col::Mistake1) +
                            book->AsString(Col::Mistake2) + book->AsString(Col::CorrectAnswer);
      right += random.bounded(3) == 0 && !correct.isEmpty() && !shown.isEmpty();
      book->Next();
      const double ms = msSince(start);
      figures.answer.add(ms);
      if (step > 0) figures.later.add(ms);
    }
    std::this_thread::sleep_until(schedule.at(kQuestions, random));
    const auto start = Clock::now();
    FolderTable results(session, folder, DataFiles::kRecord, FolderTable::Access::Editable);
    results->Insert();
    results->SetField(Col::UserID, user);
    results->SetField(Col::BookName, kBook);
    results->SetField(Col::Rate, 100.0 * right / kQuestions);
    results->SetField(Col::EDate, QDateTime::currentDateTime());
    results->Post();
    figures.finish.add(msSince(start));
    figures.finished();
  } catch (const StoreError& error) {
    ++figures.failures;
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error.message()));
  }
  --figures.running;
}

using Learner = void (*)(const QString&, const QString&, const Schedule&, Figures&);

// Runs `learners` learners, the i-th starting `startEvery` after the one
// before; prints the figures.
void runClass(const char* label, Learner learner, const QString& target, const QString& prefix,
              int learners, std::chrono::milliseconds startEvery, std::chrono::milliseconds slot,
              bool spread) {
  Figures figures;
  const auto begin = Clock::now() + std::chrono::milliseconds(500);
  // Every learner connects before the first answer of a lockstep class.
  const auto lead =
      startEvery.count() == 0 ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(0);
  std::vector<std::thread> threads;
  threads.reserve(learners);
  for (int i = 0; i < learners; ++i) {
    const auto entry = begin + i * startEvery;
    std::this_thread::sleep_until(entry);
    Schedule schedule{entry + lead, slot, spread};
    threads.emplace_back(learner, target, prefix + QString::number(i), schedule, std::ref(figures));
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(figures.lastFinish - begin - lead).count();
  // The results of a class that finishes at one instant, per second of the
  // burst; for a class spread over time, results over the whole run.
  const double finishSpan =
      startEvery.count() == 0 && !spread ? figures.finish.percentile(1.0) / 1000.0 : seconds;
  std::printf(
      "%-20s answer round trip median %7.3f ms  p99 %7.3f ms  max %8.3f ms (%zu answers)\n"
      "%-20s   without the first   median %7.3f ms  p99 %7.3f ms\n"
      "%-20s storing a result  median %7.3f ms  p99 %7.3f ms; %7.1f results/s;"
      " %d at most at once; %d failed\n",
      label, figures.answer.percentile(0.5), figures.answer.percentile(0.99),
      figures.answer.percentile(1.0), figures.answer.count(), "", figures.later.percentile(0.5),
      figures.later.percentile(0.99), "", figures.finish.percentile(0.5),
      figures.finish.percentile(0.99), figures.finish.count() / finishSpan,
      figures.mostRunning.load(), figures.failures.load());
  std::fflush(stdout);
}

QList<BookRow> benchBook() {
  QList<BookRow> rows;
  for (int i = 1; i <= kQuestions; ++i)
    rows.append({i, QStringLiteral("問題 %1 の文です。").arg(i), QStringLiteral("正解%1").arg(i),
                 QStringLiteral("誤答A%1").arg(i), QStringLiteral("誤答B%1").arg(i),
                 QStringLiteral("解説 %1").arg(i)});
  return rows;
}

void makeLocalFolder(const QString& folder) {
  TableFile::create(folder + QStringLiteral("/") + DataFiles::kUser, Layouts::user());
  TableFile::create(folder + QStringLiteral("/") + DataFiles::kRecord, Layouts::record());
  const QString book = folder + QStringLiteral("/") + bookTableFileName(kBook);
  TableFile::create(book, Layouts::book(), kPassword);
  TSession session;
  session.AddPassword(kPassword);
  FolderTable table = FolderTable::atPath(session, book, FolderTable::Access::Editable);
  for (const BookRow& row : benchBook()) {
    table->Insert();
    table->SetField(Col::Question, row.question);
    table->SetField(Col::Correct, row.correct);
    table->SetField(Col::Mistake1, row.mistake1);
    table->SetField(Col::Mistake2, row.mistake2);
    table->SetField(Col::CorrectAnswer, row.explanation);
    table->Post();
  }
}

// Every quiz has its 50 answers and exactly one result; nothing twice.
bool checkServer(PgConnection& admin, int quizzes) {
  const auto number = [&](const char* sql) { return admin.exec(sql).toInt(0, 0); };
  const qint64 stored = number("SELECT count(*) FROM korubera.quizzes");
  const qint64 incomplete = number(
      "SELECT count(*) FROM korubera.quizzes z WHERE"
      " (SELECT count(*) FROM korubera.answers a WHERE a.quiz_id = z.quiz_id) <> 50"
      " OR (SELECT count(*) FROM korubera.results r WHERE r.quiz_id = z.quiz_id) <> 1");
  const qint64 answers = number("SELECT count(*) FROM korubera.answers");
  const qint64 results = number("SELECT count(*) FROM korubera.results");
  const qint64 wrongRates = number(
      "SELECT count(*) FROM korubera.results r WHERE r.rate <> korubera.quiz_rate("
      " (SELECT count(*) FILTER (WHERE a.is_right) FROM korubera.answers a"
      "  WHERE a.quiz_id = r.quiz_id), 50)");
  const bool ok = stored == quizzes && incomplete == 0 && answers == qint64(quizzes) * 50 &&
                  results == quizzes && wrongRates == 0;
  std::printf(
      "server check: %lld quizzes, %lld answers, %lld results, %lld incomplete or doubled,"
      " %lld rates not from the answers: %s\n",
      static_cast<long long>(stored), static_cast<long long>(answers),
      static_cast<long long>(results), static_cast<long long>(incomplete),
      static_cast<long long>(wrongRates), ok ? "ok" : "FAILED");
  return ok;
}

bool checkLocal(const QString& folder, int learners) {
  TSession session;
  int results = 0;
  for (FolderTable table(session, folder, DataFiles::kRecord, FolderTable::Access::ReadOnly);
       !table->Eof(); table->Next())
    ++results;
  std::printf("local check: %d results: %s\n", results, results == learners ? "ok" : "FAILED");
  return results == learners;
}

int runScript(const QStringList& args, int maxConnections, bool sync) {
  QProcess script;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KORUBERA_PG_MAX_CONNECTIONS"),
                     QString::number(maxConnections));
  // Every commit synced, as on a real server; the data folder syncs too.
  environment.insert(QStringLiteral("KORUBERA_PG_FSYNC"),
                     sync ? QStringLiteral("on") : QStringLiteral("off"));
  script.setProcessEnvironment(environment);
  script.setProcessChannelMode(QProcess::ForwardedChannels);
  script.start(QStringLiteral(KORUBERA_PG_SCRIPT), args);
  script.waitForFinished(120000);
  return script.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool quick = app.arguments().contains(QStringLiteral("--quick"));
  const bool sync = !app.arguments().contains(QStringLiteral("--no-sync"));
  const int classSize = 40;
  const int bigClass = quick ? 200 : 1000;
  const auto bigSpan = std::chrono::milliseconds(quick ? 12000 : 60000);
  const auto spreadSlot = std::chrono::milliseconds(quick ? 200 : 1000);

  QTemporaryDir state;
  const QString stateFolder = state.filePath(QStringLiteral("pg"));
  if (runScript({QStringLiteral("start"), stateFolder}, 250, sync) != 0) return 1;
  std::printf("server writes synced to disk: %s\n", sync ? "yes" : "no (--no-sync)");
  struct Destroy {
    QString folder;
    ~Destroy() { runScript({QStringLiteral("destroy"), folder}, 0, false); }
  } destroy{stateFolder};
  QFile portFile(stateFolder + QStringLiteral("/port"));
  portFile.open(QIODevice::ReadOnly);
  const QString port = QString::fromLatin1(portFile.readAll()).trimmed();
  const auto connection = [&](const QString& database, const QString& user) {
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(port, database, user);
  };

  bool ok = true;
  try {
    const auto serverClass = [&](const char* label, const QString& database, int learners,
                                 std::chrono::milliseconds startEvery,
                                 std::chrono::milliseconds slot, bool spread) {
      PgConnection(connection(QStringLiteral("postgres"), QStringLiteral("postgres")))
          .exec(QStringLiteral("CREATE DATABASE %1").arg(database).toUtf8().constData());
      PgConnection admin(connection(database, QStringLiteral("postgres")));
      ServerSchema::install(admin);
      admin.exec(
          "DO $$ BEGIN"
          " IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'bench_pc') THEN"
          "  CREATE ROLE bench_pc LOGIN IN ROLE korubera_learner;"
          "  CREATE ROLE bench_teacher LOGIN IN ROLE korubera_teacher;"
          " END IF; END $$");
      ClassroomClient(connection(database, QStringLiteral("bench_teacher")))
          .publishBook(kBook, benchBook());
      runClass(label, serverLearner, connection(database, QStringLiteral("bench_pc")),
               QStringLiteral("生徒"), learners, startEvery, slot, spread);
      ok = checkServer(admin, learners) && ok;
    };
    const auto localClass = [&](const char* label, int learners,
                                std::chrono::milliseconds startEvery,
                                std::chrono::milliseconds slot, bool spread) {
      QTemporaryDir folder;
      makeLocalFolder(folder.path());
      runClass(label, localLearner, folder.path(), QStringLiteral("生徒"), learners, startEvery,
               slot, spread);
      ok = checkLocal(folder.path(), learners) && ok;
    };

    std::printf("== A: %d learners, %d questions, all at the same instant\n", classSize,
                kQuestions);
    serverClass("server", QStringLiteral("bench_a"), classSize, {}, std::chrono::milliseconds(100),
                false);
    localClass("local data folder", classSize, {}, std::chrono::milliseconds(100), false);

    std::printf("\n== B: %d learners, %d questions, one answer per %lld ms slot each\n", classSize,
                kQuestions, static_cast<long long>(spreadSlot.count()));
    serverClass("server", QStringLiteral("bench_b"), classSize, {}, spreadSlot, true);
    localClass("local data folder", classSize, {}, spreadSlot, true);

    const auto every = bigSpan / bigClass;
    std::printf("\n== C: %d learners over %lld s, one starting every %lld ms\n", bigClass,
                static_cast<long long>(bigSpan.count() / 1000),
                static_cast<long long>(every.count()));
    serverClass("server", QStringLiteral("bench_c"), bigClass, every, {}, false);
    localClass("local data folder", bigClass, every, {}, false);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    return 1;
  }
  return ok ? 0 : 1;
}
