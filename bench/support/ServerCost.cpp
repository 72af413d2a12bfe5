#include "ServerCost.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <functional>
#include <thread>

#include "ClassroomBench.h"
#include "LoginRoles.h"
#include "PgConnection.h"
#include "Pooler.h"
#include "ProcessorTime.h"

using namespace ClassroomBench;
using namespace Classroom;

extern char** environ;

namespace ServerCost {

namespace {

// A server process ends after its client has closed the connection, and
// its processor time joins the main process's once the server has waited
// for it: a moment for that before the server's figure is read.
constexpr std::chrono::milliseconds kSettle{300};

struct Cost {
  double serverMs = 0;
  double clientMs = 0;
};

// Runs `work` and returns what it cost the server and this thread; when
// `ends` (the work closes connections), the server is first given a moment
// to reap the processes that ended.
Cost measured(const std::function<double()>& serverMs, const std::function<void()>& work,
              bool ends = false) {
  const double server = serverMs();
  const double client = ProcessorTime::ownThread();
  work();
  const double clientMs = ProcessorTime::ownThread() - client;
  if (ends) std::this_thread::sleep_for(kSettle);
  return {serverMs() - server, clientMs};
}

Cost measured(const Cluster& cluster, const std::function<void()>& work, bool ends = false) {
  return measured([&] { return cluster.processorMs(); }, work, ends);
}

void printStart(const char* way, const Cost& cost, Samples& wall, int count) {
  std::printf("%-52s start and close median %7.2f ms; processor server %6.2f ms, client %5.2f ms\n",
              way, wall.percentile(0.5), cost.serverMs / count, cost.clientMs / count);
}

void startsOf(const char* way, const Cluster& cluster, int count,
              const std::function<void()>& start) {
  Samples wall;
  const Cost cost = measured(
      cluster,
      [&] {
        for (int i = 0; i < count; ++i) {
          const auto begun = Clock::now();
          start();
          wall.add(msSince(begun));
        }
      },
      true);
  printStart(way, cost, wall, count);
}

// The machine's own floor of a new process: a fork and exec of /bin/true,
// waited for (its processor time is a child's of this process).
void processStarts(int count) {
  Samples wall;
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const double own = ProcessorTime::ownThread();
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (int i = 0; i < count; ++i) {
    const auto begun = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0) return;
    waitpid(child, nullptr, 0);
    wall.add(msSince(begun));
  }
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  const double childMs =
      ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
  printStart("a process (fork and exec of /bin/true)", {childMs, ProcessorTime::ownThread() - own},
             wall, count);
}

}  // namespace

void printStarts(const Cluster& cluster, const QString& database, int count) {
  std::printf("== a connection's start and end, %d one after another (processor per start)\n",
              count);
  processStarts(count);
  startsOf("PostgreSQL's floor: trust, Unix socket", cluster, count,
           [&] { PgConnection(cluster.socketConnection(database, QStringLiteral("postgres"))); });
  startsOf("a trusted login over TCP (the benchmark's learners)", cluster, count,
           [&] { PgConnection(cluster.connection(database, QStringLiteral("bench_pc"))); });

  // A lab PC's login: a password, over TCP, read from libpq's password file.
  const QByteArray password = QByteArrayLiteral("bench-scram-password");
  {
    PgConnection admin(cluster.connection(database, QStringLiteral("postgres")));
    admin.exec(
        "DO $$ BEGIN"
        " IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'korubera_password_logins') THEN"
        "  CREATE ROLE korubera_password_logins NOLOGIN;"
        " END IF; END $$");
    if (admin.exec("SELECT 1 FROM pg_roles WHERE rolname = 'bench_scram'").rows() == 0) {
      LoginRoles::create(admin, QStringLiteral("bench_scram"), LoginRoles::Group::Learner,
                         password);
      admin.exec("GRANT korubera_password_logins TO bench_scram");
    }
  }
  QTemporaryFile passwords(QDir::tempPath() + QStringLiteral("/korubera-bench-pgpass"));
  if (!passwords.open()) return;
  passwords.write("*:*:*:bench_scram:" + password + "\n");
  passwords.flush();
  const QByteArray oldFile = qgetenv("PGPASSFILE");
  qputenv("PGPASSFILE", QFile::encodeName(passwords.fileName()));
  startsOf("a SCRAM-SHA-256 password over TCP (a lab PC's)", cluster, count,
           [&] { PgConnection(cluster.connection(database, QStringLiteral("bench_scram"))); });
  if (oldFile.isEmpty())
    qunsetenv("PGPASSFILE");
  else
    qputenv("PGPASSFILE", oldFile);

  startsOf("the desktop client's start (trusted, TCP, schema check)", cluster, count, [&] {
    ClassroomClient client(cluster.connection(database, QStringLiteral("bench_pc")));
  });
  std::fflush(stdout);
}

void printLearner(const Cluster& cluster, const QString& database, int learners,
                  const Pooler* pooler) {
  // The steps of a quiz, taken twice on each connection: first as a learner
  // does on the new connection of its PC, then again by a second name on
  // the same connection, whose server process has already read the
  // catalogs and compiled the functions the steps call.
  constexpr int kQuizSteps = 5;
  const char* names[kQuizSteps] = {"name registered", "quiz started and announced",
                                   "first question and answer", "49 later questions and answers",
                                   "finish"};
  Cost start, end, steps[2][kQuizSteps], statements[3];
  const QString connection = pooler ? pooler->connection(database, QStringLiteral("bench_pc"))
                                    : cluster.connection(database, QStringLiteral("bench_pc"));
  // The pooler's processor time is the server's too.
  const auto serverMs = [&] {
    return cluster.processorMs() + (pooler ? pooler->processorMs() : 0);
  };
  // Through the pooler, a learner first fills the pool, unmeasured: the
  // learners measured then take its server process as a real class's do.
  const int first = pooler ? -1 : 0;
  bool counted = false;
  const auto add = [&](Cost& sum, const std::function<void()>& work, bool ends = false) {
    const Cost cost = measured(serverMs, work, ends);
    if (!counted) return;
    sum.serverMs += cost.serverMs / learners;
    sum.clientMs += cost.clientMs / learners;
  };
  for (int learner = first; learner < learners; ++learner) {
    counted = learner >= 0;
    std::unique_ptr<ClassroomClient> client;
    add(start, [&] { client = std::make_unique<ClassroomClient>(connection); });
    for (int pass = 0; pass < 2; ++pass) {
      QuizStart quiz;
      qint64 user = 0;
      const auto ask = [&] {
        const std::optional<Question> shown = client->nextQuestion(quiz.token);
        client->answer(quiz.token, shown->place, 1, 2.0);
      };
      Cost* step = steps[pass];
      add(step[0],
          [&] { user = client->registerUser(QStringLiteral("一人%1_%2").arg(learner).arg(pass)); });
      add(step[1], [&] { quiz = client->startQuiz(user, kBook); });
      add(step[2], ask);
      add(step[3], [&] {
        for (int place = 1; place < kQuestions; ++place) ask();
      });
      add(step[4], [&] { client->finish(quiz.token); });
    }
    // Each statement of a question, one call at a time, on the same
    // connection: a third quiz, left unfinished.
    const double calls = kQuestions;
    const QuizStart quiz = client->startQuiz(
        client->registerUser(QStringLiteral("一人%1_statements").arg(learner)), kBook);
    for (int place = 1; place <= kQuestions; ++place) {
      const Cost next = measured(serverMs, [&] { client->nextQuestion(quiz.token); });
      const Cost answer = measured(serverMs, [&] { client->answer(quiz.token, place, 1, 2.0); });
      const Cost announce = measured(serverMs, [&] {
        client->connection().execPrepared("SELECT korubera_api.announce($1)", {pgUuid(quiz.token)});
      });
      if (!counted) continue;
      for (auto [sum, cost] : {std::pair{&statements[0], next}, std::pair{&statements[1], answer},
                               std::pair{&statements[2], announce}}) {
        sum->serverMs += cost.serverMs / learners / calls;
        sum->clientMs += cost.clientMs / learners / calls;
      }
    }
    add(
        end, [&] { client.reset(); }, true);
  }
  std::printf(
      "== one learner at a time, %d in turn (processor per learner; a second quiz on the same"
      " connection beside)\n",
      learners);
  const auto line = [](const char* step, const Cost& first, const Cost* again) {
    std::printf("%-52s server %7.2f ms  client %6.2f ms", step, first.serverMs, first.clientMs);
    if (again)
      std::printf("   again: server %7.2f ms  client %6.2f ms", again->serverMs, again->clientMs);
    std::printf("\n");
  };
  Cost total = start, again;
  line("connection start (with the schema check)", start, nullptr);
  for (int step = 0; step < kQuizSteps; ++step) {
    line(names[step], steps[0][step], &steps[1][step]);
    total.serverMs += steps[0][step].serverMs;
    total.clientMs += steps[0][step].clientMs;
    again.serverMs += steps[1][step].serverMs;
    again.clientMs += steps[1][step].clientMs;
  }
  line("connection end", end, nullptr);
  total.serverMs += end.serverMs;
  total.clientMs += end.clientMs;
  line("a learner in all", total, &again);
  std::printf(
      "a question's statements, one call each, on the same connection: next question server"
      " %.2f ms client %.2f ms; answer with its announcement (one round trip) server %.2f ms"
      " client %.2f ms; an announcement alone server %.2f ms client %.2f ms\n",
      statements[0].serverMs, statements[0].clientMs, statements[1].serverMs,
      statements[1].clientMs, statements[2].serverMs, statements[2].clientMs);
  std::fflush(stdout);
}

}  // namespace ServerCost
