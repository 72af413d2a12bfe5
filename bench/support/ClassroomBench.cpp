/*
 * Runs a class of learner threads against a private PostgreSQL cluster and measures how long their
 * calls take. A Cluster starts the server through a script, and prepare() then gives a database
 * its schema, logins and book, which has to happen before learners connect. runClass() starts one
 * thread per learner and hands them all the same Figures, whose samples and last finish are
 * guarded by mutexes and whose counters are atomic. It reads the figures only after joining every
 * thread; checkServer() then compares the stored rows with the number of quizzes expected.
 */
#include "ClassroomBench.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "PgConnection.h"
#include "ProcessorTime.h"
#include "ServerError.h"
#include "ServerSchema.h"

using namespace Classroom;

namespace ClassroomBench {

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header makes this one visible to the other benchmarks.
const QString kBook = QStringLiteral("教室ベンチ");

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Samples::add(double ms) {
  std::lock_guard lock(mutex_);
  values_.push_back(ms);
}

double Samples::percentile(double p) {
  std::lock_guard lock(mutex_);
  if (values_.empty()) return 0;
  std::vector<double> sorted = values_;
  std::sort(sorted.begin(), sorted.end());
  const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
  return sorted[index];
}

size_t Samples::count() {
  std::lock_guard lock(mutex_);
  return values_.size();
}

// With a slot of 1000 ms, step 3 falls 3000 ms after start, and spread adds 0 to 999 ms. The
// offset stays below one slot, so the steps of a learner keep their order. A zero slot returns
// start for every step; once that has passed, sleep_until no longer waits.
Clock::time_point Schedule::at(int step, QRandomGenerator& random) const {
  if (slot.count() == 0) return start;
  const auto offset =
      spread ? std::chrono::milliseconds(random.bounded(static_cast<int>(slot.count())))
             : std::chrono::milliseconds(0);
  return start + step * slot + offset;
}

void Figures::finished() {
  std::lock_guard lock(mutex);
  lastFinish = std::max(lastFinish, Clock::now());
}

// Raises the maximum without a lock. A failed exchange reloads `most`, so the loop ends as soon as
// another thread has stored a number at least as large: if 8 is stored first, the thread holding 7
// reads 8 and stops.
void Figures::entered() {
  const int now = ++running;
  int most = mostRunning.load();
  while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
  }
}

// Takes one quiz from connection to result on the calling thread. A ServerError ends this learner
// only: it is counted and printed, the times collected so far stay in the figures, and `running`
// still goes down.
void serverLearner(const QString& connection, const QString& name, const Schedule& schedule,
                   Figures& figures) {
  figures.entered();
  // The global generator may be used from several threads at once, an ordinary one may not, so
  // each learner seeds its own.
  QRandomGenerator random(QRandomGenerator::global()->generate());
  try {
    const auto connecting = Clock::now();
    ClassroomClient client(connection);
    figures.connect.add(msSince(connecting));
    const QuizStart quiz = client.startQuiz(client.registerUser(name), kBook);
    for (int step = 0; step < kQuestions; ++step) {
      std::this_thread::sleep_until(schedule.at(step, random));
      // Fetched before the clock is read, so the answer's round trip leaves out the time to get
      // the question.
      const std::optional<Question> shown = client.nextQuestion(quiz.token);
      const auto start = Clock::now();
      // The hook runs after the clock has started, so its own time counts in the round trip and it
      // has to be quick. Learners call it concurrently, so it also has to be thread-safe.
      if (figures.answerSent) figures.answerSent(name, shown->place, start);
      // bounded(3) gives 0 to 2, so the choice is 1, 2 or 3.
      client.answer(quiz.token, shown->place, 1 + static_cast<int>(random.bounded(3)), 2.0);
      const double ms = msSince(start);
      figures.answer.add(ms);
      // A new connection's first call of a server function plans its
      // statements; the later calls reuse those plans.
      if (step > 0) figures.later.add(ms);
    }
    // Steps 0 to 49 are the questions, so step 50 puts the finish in the slot after the last one.
    std::this_thread::sleep_until(schedule.at(kQuestions, random));
    const auto start = Clock::now();
    client.finish(quiz.token);
    figures.finish.add(msSince(start));
    // Reached only when the result was stored, so a failed learner never moves lastFinish.
    figures.finished();
  } catch (const ServerError& error) {
    ++figures.failures;
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error.message()));
  }
  --figures.running;
}

// Starts the learners from the calling thread, waits for all of them and prints one block of
// figures. The Figures object lives on this stack frame, so no learner may outlive the call; the
// joins see to that.
Summary runClass(const char* label, Learner learner, const QString& target, const QString& prefix,
                 int learners, std::chrono::milliseconds startEvery, std::chrono::milliseconds slot,
                 bool spread,
                 const std::function<void(const QString&, int, Clock::time_point)>& answerSent) {
  Figures figures;
  figures.answerSent = answerSent;
  const auto begin = Clock::now() + std::chrono::milliseconds(500);
  // Every learner connects before the first answer of a lockstep class.
  const auto lead =
      startEvery.count() == 0 ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(0);
  std::vector<std::thread> threads;
  threads.reserve(learners);
  for (int i = 0; i < learners; ++i) {
    // Entries are absolute times: with startEvery at 100 ms, learner 3 enters 300 ms after begin,
    // however long the earlier threads took to create.
    const auto entry = begin + i * startEvery;
    std::this_thread::sleep_until(entry);
    Schedule schedule{entry + lead, slot, spread};
    // std::thread copies its arguments, and Figures, holding mutexes and atomics, cannot be
    // copied; std::ref passes the shared object itself.
    threads.emplace_back(learner, target, prefix + QString::number(i), schedule, std::ref(figures));
  }
  for (std::thread& thread : threads) thread.join();
  // Without the lead, this runs from the first learner's scheduled start to the last stored
  // result.
  const double seconds = std::chrono::duration<double>(figures.lastFinish - begin - lead).count();
  // The results of a class that finishes at one instant, per second of the
  // burst; for a class spread over time, results over the whole run.
  const double finishSpan =
      startEvery.count() == 0 && !spread ? figures.finish.percentile(1.0) / 1000.0 : seconds;
  Summary summary{figures.answer.percentile(0.5), figures.answer.percentile(0.99),
                  figures.failures.load()};
  // In a lockstep class, 200 results of which the slowest took 500 ms print as 400.0 results/s.
  // The empty strings fill the label column, so the later lines align under the first.
  std::printf(
      "%-20s answer round trip median %7.3f ms  p99 %7.3f ms  max %8.3f ms (%zu answers)\n"
      "%-20s   without the first   median %7.3f ms  p99 %7.3f ms\n"
      "%-20s storing a result  median %7.3f ms  p99 %7.3f ms; %7.1f results/s;"
      " %d at most at once; %d failed\n",
      label, summary.answerMedian, summary.answerP99, figures.answer.percentile(1.0),
      figures.answer.count(), "", figures.later.percentile(0.5), figures.later.percentile(0.99), "",
      figures.finish.percentile(0.5), figures.finish.percentile(0.99),
      figures.finish.count() / finishSpan, figures.mostRunning.load(), summary.failures);
  // Only learners that record a connection time get this line.
  if (figures.connect.count() > 0)
    std::printf("%-20s connection start  median %7.3f ms  p99 %7.3f ms  max %8.3f ms\n", "",
                figures.connect.percentile(0.5), figures.connect.percentile(0.99),
                figures.connect.percentile(1.0));
  std::fflush(stdout);
  return summary;
}

QList<BookRow> benchBook() {
  QList<BookRow> rows;
  for (int i = 1; i <= kQuestions; ++i)
    rows.append({i, QStringLiteral("問題 %1 の文です。").arg(i), QStringLiteral("正解%1").arg(i),
                 QStringLiteral("誤答A%1").arg(i), QStringLiteral("誤答B%1").arg(i),
                 QStringLiteral("解説 %1").arg(i)});
  return rows;
}

// Totals alone would miss one quiz with 51 answers beside another with 49, so each quiz is counted
// by itself as well. The counts cover the whole database, so `quizzes` has to include every class
// run in it. The 50 written out here has to change together with kQuestions.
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

namespace {

// Passes the server's settings to the script through the environment, lets its output through to
// the benchmark's own, and waits up to two minutes for it.
int runScript(const QStringList& args, int maxConnections, bool sync, const QString& preload = {}) {
  QProcess script;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KORUBERA_PG_MAX_CONNECTIONS"),
                     QString::number(maxConnections));
  // Every commit synced, as on a real server; the data folder syncs too.
  environment.insert(QStringLiteral("KORUBERA_PG_FSYNC"),
                     sync ? QStringLiteral("on") : QStringLiteral("off"));
  environment.insert(QStringLiteral("KORUBERA_PG_PRELOAD"), preload);
  script.setProcessEnvironment(environment);
  script.setProcessChannelMode(QProcess::ForwardedChannels);
  script.start(QStringLiteral(KORUBERA_PG_SCRIPT), args);
  script.waitForFinished(120000);
  return script.exitCode();
}

}  // namespace

// Keeps the settings restart() needs again. The temporary folder is a member, so it is removed
// only after the body of ~Cluster() has run the destroy script on it.
struct Cluster::State {
  QTemporaryDir folder;
  bool sync = true;
  int maxConnections = 0;
  QString stateFolder() const { return folder.filePath(QStringLiteral("pg")); }
};

// The script leaves the port in a file of the state folder. After a failed start port_ stays
// empty, so check started() before building connection strings.
Cluster::Cluster(bool sync, int maxConnections) : state_(std::make_unique<State>()) {
  state_->sync = sync;
  state_->maxConnections = maxConnections;
  started_ = runScript({QStringLiteral("start"), state_->stateFolder()}, maxConnections, sync) == 0;
  QFile portFile(state_->stateFolder() + QStringLiteral("/port"));
  if (started_ && portFile.open(QIODevice::ReadOnly))
    port_ = QString::fromLatin1(portFile.readAll()).trimmed();
  std::printf("server writes synced to disk: %s\n", sync ? "yes" : "no (--no-sync)");
}

// Uses the sync and connection settings of the first start. port_ is not read again, so the
// connection strings rely on the server coming back on the same port.
bool Cluster::restart(const QString& preload) {
  const QString folder = state_->stateFolder();
  runScript({QStringLiteral("stop"), folder}, 0, false);
  return runScript({QStringLiteral("start"), folder}, state_->maxConnections, state_->sync,
                   preload) == 0;
}

Cluster::~Cluster() { runScript({QStringLiteral("destroy"), state_->stateFolder()}, 0, false); }

QString Cluster::connection(const QString& database, const QString& user) const {
  return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(port_, database, user);
}

// libpq takes a host that begins with a slash as the folder of a Unix socket. The port is still
// needed, because it is part of the socket file's name.
QString Cluster::socketConnection(const QString& database, const QString& user) const {
  return QStringLiteral("host=%1/socket port=%2 dbname=%3 user=%4")
      .arg(folder(), port_, database, user);
}

// The first line of postmaster.pid is the main process's id, from which the whole process tree is
// summed. An unreadable file gives 0.
double Cluster::processorMs() const {
  QFile pidFile(folder() + QStringLiteral("/data/postmaster.pid"));
  if (!pidFile.open(QIODevice::ReadOnly)) return 0;
  return ProcessorTime::ofProcessTree(pidFile.readLine().trimmed().toLongLong());
}

// The cluster's files lie apart from the state folder, which only holds a file naming their place;
// it is read on each call, and an unreadable one gives an empty string.
QString Cluster::folder() const {
  QFile cluster(state_->stateFolder() + QStringLiteral("/cluster"));
  if (!cluster.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(cluster.readAll()).trimmed();
}

// ALTER SYSTEM only writes the settings to a file, so a reload has to follow. It cannot run inside
// a transaction block, hence one exec for each setting.
void Cluster::setCommitDelay(int microseconds, int siblings) const {
  PgConnection admin(connection(QStringLiteral("postgres"), QStringLiteral("postgres")));
  admin.exec(
      QStringLiteral("ALTER SYSTEM SET commit_delay = %1").arg(microseconds).toUtf8().constData());
  admin.exec(
      QStringLiteral("ALTER SYSTEM SET commit_siblings = %1").arg(siblings).toUtf8().constData());
  admin.exec("SELECT pg_reload_conf()");
  // The server reads its settings again a moment later; the learners'
  // connections are made after it has.
  for (int tries = 0; tries < 100; ++tries) {
    // A new connection shows what the learners' connections will get. After 100 tries, about two
    // seconds, the function reports on stderr and returns without stopping the benchmark.
    PgConnection check(connection(QStringLiteral("postgres"), QStringLiteral("postgres")));
    if (check.exec("SELECT current_setting('commit_delay')::int").toInt(0, 0) == microseconds)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "commit_delay = %d did not take\n", microseconds);
}

void Cluster::prepare(const QString& database) const {
  // CREATE DATABASE has to be sent from a database that already exists; this temporary connection
  // closes at the end of the statement.
  PgConnection(connection(QStringLiteral("postgres"), QStringLiteral("postgres")))
      .exec(QStringLiteral("CREATE DATABASE %1").arg(database).toUtf8().constData());
  PgConnection admin(connection(database, QStringLiteral("postgres")));
  ServerSchema::install(admin);
  // Roles belong to the whole cluster, not to one database, so a second prepare() finds them and
  // skips the block. The korubera_ roles they join have to exist by now, so the schema goes in
  // first.
  admin.exec(
      "DO $$ BEGIN"
      " IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'bench_pc') THEN"
      "  CREATE ROLE bench_pc LOGIN IN ROLE korubera_learner;"
      "  CREATE ROLE bench_web LOGIN IN ROLE korubera_learner;"
      "  CREATE ROLE bench_teacher LOGIN IN ROLE korubera_teacher;"
      " END IF; END $$");
  // A thousand new names through one login within the hour is the
  // benchmark's own doing: the set-up raises the limits as a school would.
  admin.exec(
      "UPDATE korubera.limits SET value = 100000 WHERE name IN"
      " ('users_per_login_per_hour', 'quizzes_per_login_per_hour', 'unfinished_per_login')");
  // Logs in as bench_teacher, so it has to come after the roles are made.
  ClassroomClient(connection(database, QStringLiteral("bench_teacher")))
      .publishBook(kBook, benchBook());
}

}  // namespace ClassroomBench
