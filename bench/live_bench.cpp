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
// ClassroomBench), each run twice on fresh databases of one cluster: with
// no window watching the book (each answer's announcement then finds no
// watch and sends nothing), then with the listener open on this program's
// event loop while the learners' threads answer, so that every answer is
// announced.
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
#include <cstdio>
#include <thread>

#include "ClassroomBench.h"
#include "LiveClassListener.h"
#include "PgConnection.h"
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

// Runs the class on its own thread while this thread's event loop serves
// the listener.
Summary runWithListener(const char* label, const Cluster& cluster, const QString& database,
                        int learners, std::chrono::milliseconds startEvery,
                        std::chrono::milliseconds slot) {
  LiveClassListener listener(cluster.connection(database, QStringLiteral("bench_teacher")), kBook,
                             QDateTime::currentDateTime().addSecs(-60));
  Delays delays;
  QObject::connect(&listener, &LiveClassListener::changed, [&] { delays.seen(listener.state()); });
  listener.start();
  if (!listener.connected()) {
    std::fprintf(stderr, "listener: %s\n", qPrintable(listener.problem()));
    return {};
  }

  Summary times;
  std::atomic<bool> done{false};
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
  // The last answers are given a few seconds to arrive; a learner that
  // failed recorded fewer than all, so the server says how many there are.
  const qint64 recorded = PgConnection(cluster.connection(database, QStringLiteral("postgres")))
                              .exec("SELECT count(*) FROM korubera.answers")
                              .toInt(0, 0);
  const auto settle = Clock::now() + std::chrono::seconds(10);
  while (listener.state().answerCount() < recorded && Clock::now() < settle)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  std::printf(
      "%-20s update delay (answer sent -> live state) median %7.3f ms  p99 %7.3f ms  max %8.3f ms"
      " (%zu answers seen of %lld recorded; %d unmatched; %d full readings; connected: %s)\n",
      "", delays.delays().percentile(0.5), delays.delays().percentile(0.99),
      delays.delays().percentile(1.0), delays.delays().count(), static_cast<long long>(recorded),
      delays.unmatched(), listener.fullReadings(), listener.connected() ? "yes" : "no");
  std::fflush(stdout);
  return times;
}

void printGrowth(const char* against, const Summary& quiet, const Summary& live) {
  const auto growth = [](double without, double with) {
    return without > 0 ? 100.0 * (with - without) / without : 0.0;
  };
  std::printf("%-20s answer with the listener %s: median %+.1f %%, p99 %+.1f %%\n", "", against,
              growth(quiet.answerMedian, live.answerMedian),
              growth(quiet.answerP99, live.answerP99));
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
  std::printf("server writes synced to disk: %s\n", sync ? "yes" : "no (--no-sync)");

  bool ok = true;
  try {
    // The same class on a fresh database that no window watches.
    const auto unwatchedClass = [&](const QString& database, int learners,
                                    std::chrono::milliseconds startEvery,
                                    std::chrono::milliseconds slot) {
      cluster.prepare(database);
      PgConnection admin(cluster.connection(database, QStringLiteral("postgres")));
      const Summary times =
          runClass("no watch", serverLearner, cluster.connection(database, "bench_pc"),
                   QStringLiteral("生徒"), learners, startEvery, slot, false);
      ok = checkServer(admin, learners) && ok;
      return times;
    };
    const auto all = [&](const char* name, int learners, std::chrono::milliseconds startEvery,
                         std::chrono::milliseconds slot) {
      const QString prefix = QStringLiteral("live_%1_").arg(QLatin1String(name));
      const Summary quiet =
          unwatchedClass(prefix + QStringLiteral("quiet"), learners, startEvery, slot);
      const QString liveDb = prefix + QStringLiteral("live");
      cluster.prepare(liveDb);
      const Summary live =
          runWithListener("listener open", cluster, liveDb, learners, startEvery, slot);
      PgConnection liveAdmin(cluster.connection(liveDb, QStringLiteral("postgres")));
      ok = checkServer(liveAdmin, learners) && ok;
      printGrowth("against no watch", quiet, live);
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
