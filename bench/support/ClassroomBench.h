#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ClassroomClient.h"

class PgConnection;
class QRandomGenerator;

// What the classroom benchmarks share: their own PostgreSQL cluster, the
// published 50-question book, a class of learner threads on a schedule, the
// desktop client's learner, and the check that the server holds every
// answer and result once.
namespace ClassroomBench {

using Clock = std::chrono::steady_clock;

constexpr int kQuestions = 50;
extern const QString kBook;

double msSince(Clock::time_point start);

// Durations collected from many threads.
class Samples {
 public:
  void add(double ms);
  double percentile(double p);
  size_t count();

 private:
  std::mutex mutex_;
  std::vector<double> values_;
};

// When each learner answers each question and finishes.
struct Schedule {
  Clock::time_point start;
  std::chrono::milliseconds slot{0};  // one question per slot; 0: as fast as possible
  bool spread = false;                // a random moment of the slot, or its start
  Clock::time_point at(int step, QRandomGenerator& random) const;
};

struct Figures {
  Samples answer;   // a round trip of one answer
  Samples later;    // the same without each learner's first answer
  Samples finish;   // storing the result
  Samples connect;  // a learner's connection start, from the call to a usable connection
  std::atomic<int> failures{0};
  std::atomic<int> running{0};
  std::atomic<int> mostRunning{0};
  std::mutex mutex;
  Clock::time_point lastFinish;
  // Called on the learner's thread as each answer is sent: the learner's
  // name, the place, and when the call began.
  std::function<void(const QString&, int, Clock::time_point)> answerSent;
  void finished();
  void entered();
};

// The answer round trip's figures of a class, as runClass printed them.
struct Summary {
  double answerMedian = 0;
  double answerP99 = 0;
  int failures = 0;
};

// A learner: `target` says where (a connection string, a folder, an address).
using Learner = void (*)(const QString& target, const QString& name, const Schedule& schedule,
                         Figures& figures);

// A learner on the server through the desktop's client (ClassroomClient),
// with a connection of its own, as the quiz window runs it.
void serverLearner(const QString& connection, const QString& name, const Schedule& schedule,
                   Figures& figures);

// Runs `learners` learners, the i-th starting `startEvery` after the one
// before; prints the figures under `label`. A hook set in `answerSent` sees
// every answer.
Summary runClass(
    const char* label, Learner learner, const QString& target, const QString& prefix, int learners,
    std::chrono::milliseconds startEvery, std::chrono::milliseconds slot, bool spread,
    const std::function<void(const QString&, int, Clock::time_point)>& answerSent = {});

QList<Classroom::BookRow> benchBook();

// Every quiz has its 50 answers and exactly one result, nothing twice, each
// rate computed from the answers; `quizzes` in all. Prints what it found.
bool checkServer(PgConnection& admin, int quizzes);

// A PostgreSQL cluster of the benchmark's own (tests/server/pg_cluster.sh)
// in a temporary folder on the loopback, removed when this is destroyed.
class Cluster {
 public:
  // Writes synced to disk (fsync, full_page_writes) unless `sync` is false.
  Cluster(bool sync, int maxConnections = 250);
  ~Cluster();
  bool started() const { return started_; }
  // Stops the server and starts it again with `preload` as its
  // shared_preload_libraries (libraries loaded once, before the server
  // starts its processes, instead of by each process that uses them).
  bool restart(const QString& preload);
  QString connection(const QString& database, const QString& user) const;
  // The TCP port it listens on, on the loopback.
  QString port() const { return port_; }
  // A new database with the schema, the logins bench_pc (learner) and
  // bench_teacher, and the benchmark's book published.
  void prepare(const QString& database) const;
  // The same database and user over the server's Unix socket.
  QString socketConnection(const QString& database, const QString& user) const;
  // The folder the cluster's files (its WAL among them) lie in.
  QString folder() const;
  // The processor time, in milliseconds, the server has used since it
  // started: its main process, the server processes of connections that
  // ended, and those still running.
  double processorMs() const;
  // Group commit: a commit waits `microseconds` before its WAL flush when
  // at least `siblings` other transactions are open, so that one flush
  // makes several commits durable (0: every commit flushes at once, as
  // PostgreSQL does by default). Every commit is still flushed before it
  // returns.
  void setCommitDelay(int microseconds, int siblings = 5) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool started_ = false;
  QString port_;
};

}  // namespace ClassroomBench
