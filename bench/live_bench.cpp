// Prints what the teacher's live view ("授業の様子") costs and how fast it
// follows a class: the delay from a learner's answer to the live state
// (LiveClassListener, the model the window shows) taking it in, and the
// answer round trip of the same class with and without the listener open,
// in the same run.
//
//   A  40 learners, 50 questions, in lockstep: all 40 answer each question
//      at the same instant (every 100 ms).
//   C  1,000 learners over one minute: one starts every 60 ms and answers
//      its 50 questions as fast as it can.
//
// The classes are those of korubera_classroom_bench (bench/support/
// ClassroomBench), each run three times on fresh databases of one cluster:
// with no window watching the book (each answer's announcement then finds
// no watch and sends nothing); with the book watched but nobody listening
// (every answer is announced, nothing is read: what announcing costs); and
// with the listener open on this program's event loop while the learners'
// threads answer (what reading costs on top). For the listener it also
// prints how often it read and the processor time it and its server
// process took; for each run, how many announcements the server sent and
// what the learners' server processes waited for.
//
// Usage: korubera_live_bench [--quick] [--no-sync]
//   --quick    C with 200 learners over 12 s
//   --no-sync  the server does not sync its writes to disk (fsync=off), to
//              tell the disk's share of a round trip from the rest

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "ClassroomBench.h"
#include "LiveClassListener.h"
#include "PgConnection.h"
#include "ProcessorTime.h"
#include "StoreError.h"

using namespace ClassroomBench;

namespace {

// When each answer was sent, by learner and place, and how long the live
// state took to show it.
class Delays {
 public:
  void sent(const QString& name, int place, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    sent_.insert(key(name, place), at);
  }
  // Takes in every answer the state shows that was not seen before.
  void seen(const Live::ClassState& state) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    for (const Live::Quiz& quiz : state.quizzes()) {
      int& known = known_[quiz.quizId];
      for (auto it = quiz.answers.upperBound(known); it != quiz.answers.cend(); ++it) {
        const auto sentAt = sent_.constFind(key(quiz.userName, it.key()));
        if (sentAt == sent_.constEnd()) {
          ++unmatched_;
          continue;
        }
        delays_.add(std::chrono::duration<double, std::milli>(now - *sentAt).count());
      }
      if (!quiz.answers.isEmpty()) known = std::max(known, quiz.answers.lastKey());
    }
  }
  Samples& delays() { return delays_; }
  int unmatched() const { return unmatched_; }

 private:
  static QString key(const QString& name, int place) {
    return name + QLatin1Char('#') + QString::number(place);
  }
  std::mutex mutex_;
  QHash<QString, Clock::time_point> sent_;
  QHash<qint64, int> known_;
  Samples delays_;
  int unmatched_ = 0;
};

// Processor time, in seconds.
double threadCpu() { return ProcessorTime::ownThread() / 1000; }

// A process of this machine (the server's, which runs on the loopback).
double processCpu(qint64 pid) { return ProcessorTime::ofProcess(pid) / 1000; }

// While a class runs: how many announcements the server sent (heard on a
// LISTEN of its own), and what the learners' server processes were
// waiting for, sampled every 25 ms from pg_stat_activity (only those
// running a statement; "on processor" when waiting for nothing). Where
// announcing costs shows as "Lock:object" (the database-wide lock a
// notifying commit takes) and "LWLock:NotifyQueue".
class ServerSampler {
 public:
  ServerSampler(const Cluster& cluster, const QString& database)
      : connection_(cluster.connection(database, QStringLiteral("postgres"))),
        begun_(Clock::now()),
        thread_([this] { run(); }) {}
  ~ServerSampler() { stop(); }

  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    seconds_ = msSince(begun_) / 1000;
  }

  void print() const {
    std::printf(
        "%-20s server: %d announcements sent (%.1f a second); %lld samples of busy"
        " learners' processes:",
        "", notifications_, notifications_ / seconds_, static_cast<long long>(samples_));
    QList<std::pair<qint64, QString>> ranked;
    for (auto it = waits_.cbegin(); it != waits_.cend(); ++it)
      ranked.append({it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end(), std::greater<>());
    for (qsizetype i = 0; i < std::min<qsizetype>(ranked.size(), 6); ++i)
      std::printf(" %s %.1f %%;", qPrintable(ranked[i].second),
                  samples_ ? 100.0 * ranked[i].first / samples_ : 0.0);
    std::printf("\n");
    std::fflush(stdout);
  }

 private:
  void run() {
    try {
      PgConnection connection(connection_);
      connection.exec("LISTEN korubera_live");
      while (!stop_) {
        const PgResult rows = connection.exec(
            "SELECT coalesce(wait_event_type || ':' || wait_event, 'on processor')"
            " FROM pg_stat_activity WHERE datname = current_database()"
            " AND backend_type = 'client backend' AND state = 'active'"
            " AND usename = 'bench_pc' AND pid <> pg_backend_pid()");
        for (int row = 0; row < rows.rows(); ++row) ++waits_[rows.text(row, 0)];
        samples_ += rows.rows();
        notifications_ += static_cast<int>(connection.takeNotifications().size());
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      notifications_ += static_cast<int>(connection.takeNotifications().size());
    } catch (const StoreError& error) {
      std::fprintf(stderr, "sampler: %s\n", qPrintable(error.message()));
    }
  }

  QString connection_;
  Clock::time_point begun_;
  std::atomic<bool> stop_{false};
  QHash<QString, qint64> waits_;
  qint64 samples_ = 0;
  int notifications_ = 0;
  double seconds_ = 0;
  std::thread thread_;  // last: starts once the rest is set
};

// Runs the class on its own thread while this thread's event loop serves
// the listener.
Summary runWithListener(const char* label, const Cluster& cluster, const QString& database,
                        int learners, std::chrono::milliseconds startEvery,
                        std::chrono::milliseconds slot) {
  LiveClassListener listener(cluster.connection(database, QStringLiteral("bench_teacher")), kBook,
                             QDateTime::currentDateTime().addSecs(-60));
  Delays delays;
  QObject::connect(&listener, &LiveClassListener::changed, [&] { delays.seen(listener.state()); });
  const auto begun = Clock::now();
  const double cpuBefore = threadCpu();
  listener.start();
  if (!listener.connected()) {
    std::fprintf(stderr, "listener: %s\n", qPrintable(listener.problem()));
    return {};
  }
  // The listener's is the only connection of the teacher's login.
  const qint64 backend =
      PgConnection(cluster.connection(database, QStringLiteral("postgres")))
          .exec(
              "SELECT pid FROM pg_stat_activity"
              " WHERE datname = current_database() AND usename = 'bench_teacher'")
          .toInt(0, 0);
  const double backendBefore = processCpu(backend);

  Summary times;
  std::atomic<bool> done{false};
  ServerSampler sampler(cluster, database);
  std::thread learnersThread([&] {
    times = runClass(label, serverLearner, cluster.connection(database, QStringLiteral("bench_pc")),
                     QStringLiteral("生徒"), learners, startEvery, slot, false,
                     [&](const QString& name, int place, Clock::time_point at) {
                       delays.sent(name, place, at);
                     });
    done = true;
  });
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done) loop.quit();
  });
  check.start(50);
  loop.exec();
  learnersThread.join();
  sampler.stop();
  sampler.print();
  // The last answers are given a few seconds to arrive; a learner that
  // failed recorded fewer than all, so the server says how many there are.
  const qint64 recorded = PgConnection(cluster.connection(database, QStringLiteral("postgres")))
                              .exec("SELECT count(*) FROM korubera.answers")
                              .toInt(0, 0);
  const auto settle = Clock::now() + std::chrono::seconds(10);
  while (listener.state().answerCount() < recorded && Clock::now() < settle)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const double seconds = msSince(begun) / 1000;
  std::printf(
      "%-20s listener: %d readings of what changed (%.1f a second) over %.1f s; processor"
      " time of its loop %.2f s, of its server process %.2f s (%.1f %% and %.1f %% of one core)\n",
      "", listener.changeReadings(), listener.changeReadings() / seconds, seconds,
      threadCpu() - cpuBefore, processCpu(backend) - backendBefore,
      100 * (threadCpu() - cpuBefore) / seconds,
      100 * (processCpu(backend) - backendBefore) / seconds);

  std::printf(
      "%-20s update delay (answer sent -> live state) median %7.3f ms  p99 %7.3f ms  max %8.3f ms"
      " (%zu answers seen of %lld recorded; %d unmatched; %d full readings; connected: %s)\n",
      "", delays.delays().percentile(0.5), delays.delays().percentile(0.99),
      delays.delays().percentile(1.0), delays.delays().count(), static_cast<long long>(recorded),
      delays.unmatched(), listener.fullReadings(), listener.connected() ? "yes" : "no");
  std::fflush(stdout);
  return times;
}

// How much longer the answers of `later` took than those of `base`.
void printGrowth(const char* what, const Summary& base, const Summary& later) {
  const auto growth = [](double without, double with) {
    return without > 0 ? 100.0 * (with - without) / without : 0.0;
  };
  std::printf("%-20s answer %s: median %+.1f %%, p99 %+.1f %%\n", "", what,
              growth(base.answerMedian, later.answerMedian),
              growth(base.answerP99, later.answerP99));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool quick = app.arguments().contains(QStringLiteral("--quick"));
  const bool sync = !app.arguments().contains(QStringLiteral("--no-sync"));
  const int classSize = 40;
  const int bigClass = quick ? 200 : 1000;
  const auto bigSpan = std::chrono::milliseconds(quick ? 12000 : 60000);

  Cluster cluster(sync, 250);
  if (!cluster.started()) return 1;

  bool ok = true;
  try {
    // The same class on a fresh database that no window watches.
    const auto unwatchedClass = [&](const QString& database, int learners,
                                    std::chrono::milliseconds startEvery,
                                    std::chrono::milliseconds slot) {
      cluster.prepare(database);
      PgConnection admin(cluster.connection(database, QStringLiteral("postgres")));
      ServerSampler sampler(cluster, database);
      const Summary times =
          runClass("no watch", serverLearner, cluster.connection(database, "bench_pc"),
                   QStringLiteral("生徒"), learners, startEvery, slot, false);
      sampler.stop();
      sampler.print();
      ok = checkServer(admin, learners) && ok;
      return times;
    };
    // The same with the book watched for longer than the class takes, and
    // nobody listening: every answer is announced and nothing read.
    const auto watchedClass = [&](const QString& database, int learners,
                                  std::chrono::milliseconds startEvery,
                                  std::chrono::milliseconds slot) {
      cluster.prepare(database);
      PgConnection(cluster.connection(database, QStringLiteral("bench_teacher")))
          .exec("SELECT korubera_api.watch_live($1, gen_random_uuid())", {pgText(kBook)});
      PgConnection admin(cluster.connection(database, QStringLiteral("postgres")));
      admin.exec("UPDATE korubera.live_watches SET until = now() + interval '1 hour'");
      ServerSampler sampler(cluster, database);
      const Summary times =
          runClass("watched, unread", serverLearner, cluster.connection(database, "bench_pc"),
                   QStringLiteral("生徒"), learners, startEvery, slot, false);
      sampler.stop();
      sampler.print();
      ok = checkServer(admin, learners) && ok;
      return times;
    };
    const auto all = [&](const char* name, int learners, std::chrono::milliseconds startEvery,
                         std::chrono::milliseconds slot) {
      const QString prefix = QStringLiteral("live_%1_").arg(QLatin1String(name));
      const Summary quiet =
          unwatchedClass(prefix + QStringLiteral("quiet"), learners, startEvery, slot);
      const Summary watched =
          watchedClass(prefix + QStringLiteral("watched"), learners, startEvery, slot);
      const QString liveDb = prefix + QStringLiteral("live");
      cluster.prepare(liveDb);
      const Summary live =
          runWithListener("listener open", cluster, liveDb, learners, startEvery, slot);
      PgConnection liveAdmin(cluster.connection(liveDb, QStringLiteral("postgres")));
      ok = checkServer(liveAdmin, learners) && ok;
      printGrowth("watched, unread against no watch", quiet, watched);
      printGrowth("with the listener against no watch", quiet, live);
      printGrowth("with the listener against watched, unread", watched, live);
    };
    std::printf("== A: %d learners, %d questions, all at the same instant every 100 ms\n",
                classSize, kQuestions);
    all("a", classSize, {}, std::chrono::milliseconds(100));
    const auto every = bigSpan / bigClass;
    std::printf("\n== C: %d learners over %lld s, one starting every %lld ms\n", bigClass,
                static_cast<long long>(bigSpan.count() / 1000),
                static_cast<long long>(every.count()));
    all("c", bigClass, every, {});
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    return 1;
  }
  return ok ? 0 : 1;
}
