#pragma once

// A class of learners on the classroom server, for the benchmarks that
// measure it: each learner a thread with a connection of its own, a
// PostgreSQL cluster of the benchmark's own (tests/server/pg_cluster.sh) in
// a temporary folder, and the checks that every answer and result is on the
// server once.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include "ClassroomClient.h"

class PgConnection;
class QRandomGenerator;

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
  Samples answer;  // a round trip of one answer
  Samples later;   // the same without each learner's first answer
  Samples finish;  // storing the result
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

using Learner = void (*)(const QString& target, const QString& name, const Schedule&, Figures&);

// A learner on the server, as the quiz window runs it: register, start,
// answer every question with a random button, finish.
void serverLearner(const QString& connection, const QString& name, const Schedule& schedule,
                   Figures& figures);

struct AnswerTimes {
  double median = 0;
  double p99 = 0;
};

// Runs `learners` learners, the i-th starting `startEvery` after the one
// before; prints the figures and returns the answer round trip's. A hook set
// in `answerSent` sees every answer.
AnswerTimes runClass(
    const char* label, Learner learner, const QString& target, const QString& prefix, int learners,
    std::chrono::milliseconds startEvery, std::chrono::milliseconds slot, bool spread,
    const std::function<void(const QString&, int, Clock::time_point)>& answerSent = {});

QList<Classroom::BookRow> benchBook();

// Every quiz has its 50 answers and exactly one result; nothing twice.
bool checkServer(PgConnection& admin, int quizzes);

// The benchmark's own PostgreSQL, removed when this goes.
class Cluster {
 public:
  // `sync`: every commit synced to disk, as on a real server.
  Cluster(int maxConnections, bool sync);
  ~Cluster();
  bool started() const { return started_; }

  QString connection(const QString& database, const QString& user) const;
  // A database with the schema, the logins bench_pc (learners) and
  // bench_teacher, and the book kBook published.
  void prepareClass(const QString& database) const;

 private:
  QTemporaryDir state_;
  QString folder_;
  QString port_;
  bool started_ = false;
};

}  // namespace ClassroomBench
