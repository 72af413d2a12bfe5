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
//   R  the same 1,000 learners over one minute as a class reads: each
//      answer at a random moment of its 3-second slot, so that every
//      learner is connected at once for two and a half minutes.
//
// The server runs with max_connections 1,100 and PL/pgSQL preloaded, as
// the README advises for a class of 1,000 PCs. Each server class but R runs
// twice: with every commit flushing the WAL on its own, and with group
// commit (commit_delay of half a flush), beside the floor under both: the
// disk's own flush time in the cluster's folder, measured before and after
// the classes (and by pg_test_fsync). Each class prints the processor time
// per learner of the server's processes and of the learners' threads here
// (a real class runs those on its own PCs).
//
// Before the classes, with nothing else running: the floor of a
// connection's start (a process of this machine, PostgreSQL's simplest
// login, the learners' logins, the desktop client's start), and one
// learner's processor time step by step, with PL/pgSQL loaded by each
// server process and preloaded, beside a second quiz on the same connection
// and each statement of a question alone.
//
// With --pooler, A, C and R run a third time with the learners connecting
// through a connection pooler (pgbouncer, session pooling) in front of the
// same server, flushing alone; the teacher and the set-up stay direct. The
// pool holds a server connection for every learner connected at once (40
// for A, every learner for R, who all stay connected) but C's, whose
// learners come and go: 100 there, so that a learner's server process
// serves the learners after it. The pooler's processor time counts as the
// server's.
//
// It starts a PostgreSQL cluster of its own (tests/server/pg_cluster.sh) in
// a temporary folder on the loopback and removes it at the end.
//
// Usage: korubera_classroom_bench [--quick] [--no-sync] [--floor] [--pooler]
//   --quick    B with 200 ms slots, C with 200 learners over 12 s, R with
//              200 learners over 12 s and 1-second slots
//   --no-sync  the server does not sync its writes to disk (fsync=off), to
//              tell the disk's share of a round trip from the rest
//   --floor    only the floors and one learner's cost, step by step
//   --pooler   one learner's cost and A, C and R also through pgbouncer
//              (Debian's package)
//   --classes=LETTERS  only these classes, e.g. --classes=C (all: ABCR)

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "BookPath.h"
#include "ClassroomBench.h"
#include "FlushFloor.h"
#include "FolderTable.h"
#include "PgConnection.h"
#include "Pooler.h"
#include "ProcessorTime.h"
#include "ServerCost.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableLayout.h"

using namespace Classroom;
using namespace ClassroomBench;

namespace {

const QByteArray kPassword = QByteArrayLiteral("bench-password");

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

// What a class cost the server's processes and this process (the learners'
// client side, which a real class runs on its own PCs), per learner and as
// a share of this machine's processors over the class.
void printProcessor(double serverMs, double ownMs, double wallMs, int learners) {
  const double cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf(
      "%-20s processor per learner: server %6.1f ms, the learners here %6.1f ms;"
      " of the %.0f cores over %.1f s: server %.0f %%, learners %.0f %%\n",
      "", serverMs / learners, ownMs / learners, cores, wallMs / 1000,
      100 * serverMs / (wallMs * cores), 100 * ownMs / (wallMs * cores));
  std::fflush(stdout);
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool quick = app.arguments().contains(QStringLiteral("--quick"));
  const bool sync = !app.arguments().contains(QStringLiteral("--no-sync"));
  const bool floorOnly = app.arguments().contains(QStringLiteral("--floor"));
  const bool pooled = app.arguments().contains(QStringLiteral("--pooler"));
  QString classes = QStringLiteral("ABCR");
  for (const QString& argument : app.arguments())
    if (argument.startsWith(QStringLiteral("--classes=")))
      classes = argument.mid(QStringLiteral("--classes=").size());
  const auto runs = [&](char name) { return classes.contains(QLatin1Char(name)); };
  const int classSize = 40;
  const int bigClass = quick ? 200 : 1000;
  const auto bigSpan = std::chrono::milliseconds(quick ? 12000 : 60000);
  const auto spreadSlot = std::chrono::milliseconds(quick ? 200 : 1000);
  const auto readingSlot = std::chrono::milliseconds(quick ? 1000 : 3000);

  // A connection for every PC of the big class, the teacher's and the set-up's.
  Cluster cluster(sync, 1100);
  if (!cluster.started()) return 1;
  const auto connection = [&](const QString& database, const QString& user) {
    return cluster.connection(database, user);
  };

  // The floor under every answer: one flush of the WAL on this disk.
  std::printf("== the disk's own flush, in the cluster's folder\n");
  const FlushFloor::Figures floor = FlushFloor::measure(cluster.folder(), quick ? 2 : 5);
  // PostgreSQL's own advice: a commit_delay of about half the flush time
  // pg_test_fsync reports for one 8kB write.
  const double flushMs = floor.pgTestFsyncMs > 0 ? floor.pgTestFsyncMs : floor.medianMs;
  const int delayUs = std::clamp(static_cast<int>(flushMs * 500), 10, 100'000);

  // The floor under every learner's start, and where a learner's processor
  // time goes, with nothing else running.
  std::printf("\n");
  cluster.prepare(QStringLiteral("bench_floor"));
  ServerCost::printStarts(cluster, QStringLiteral("bench_floor"), quick ? 20 : 40);
  std::printf("-- every server process loads PL/pgSQL itself (PostgreSQL's default)\n");
  ServerCost::printLearner(cluster, QStringLiteral("bench_floor"), quick ? 5 : 10);
  // As the README advises for a big class: the server functions' language
  // loaded once by the server, not by each learner's new server process.
  if (!cluster.restart(QStringLiteral("plpgsql"))) return 1;
  std::printf("-- shared_preload_libraries = 'plpgsql', as for every class below\n");
  ServerCost::printLearner(cluster, QStringLiteral("bench_floor"), quick ? 5 : 10);
  if (pooled) {
    // A pool of one: every learner takes the server process the one before
    // left, reset (server_reset_query), as C's learners do in a pool.
    const Pooler pooler(cluster, 1, 10);
    if (!pooler.started()) return 1;
    std::printf("-- through pgbouncer, each learner on the server process the one before used\n");
    ServerCost::printLearner(cluster, QStringLiteral("bench_floor"), quick ? 5 : 10, &pooler);
  }
  if (floorOnly) return 0;

  bool ok = true;
  try {
    // Each server class runs twice: every commit flushing on its own (the
    // default), and with group commit (commit_delay), where a commit that
    // sees others open waits a moment so that one flush serves them all.
    const auto serverClass = [&](const char* label, const QString& database, int learners,
                                 std::chrono::milliseconds startEvery,
                                 std::chrono::milliseconds slot, bool spread, int runs = 2,
                                 int poolSize = 0) {
      Summary summaries[2];
      for (int grouped = 0; grouped < runs; ++grouped) {
        const QString name = database + (grouped ? QStringLiteral("_grouped") : QString());
        cluster.setCommitDelay(grouped ? delayUs : 0);
        cluster.prepare(name);
        PgConnection admin(connection(name, QStringLiteral("postgres")));
        const QByteArray title =
            QStringLiteral("%1%2")
                .arg(QLatin1String(label),
                     grouped ? QStringLiteral(", delay %1 us").arg(delayUs) : QString())
                .toUtf8();
        const double serverBefore = cluster.processorMs();
        const double ownBefore = ProcessorTime::own();
        const auto begun = Clock::now();
        summaries[grouped] =
            runClass(title.constData(), serverLearner, connection(name, QStringLiteral("bench_pc")),
                     QStringLiteral("生徒"), learners, startEvery, slot, spread);
        printProcessor(cluster.processorMs() - serverBefore, ProcessorTime::own() - ownBefore,
                       msSince(begun), learners);
        ok = checkServer(admin, learners) && ok && summaries[grouped].failures == 0;
      }
      cluster.setCommitDelay(0);
      for (int grouped = 0; grouped < runs; ++grouped)
        std::printf("answer p99 / flush p99 %s: %.2f\n",
                    grouped ? "with group commit" : "flushing alone   ",
                    summaries[grouped].answerP99 / floor.p99Ms);
      if (poolSize == 0) return;
      const QString name = database + QStringLiteral("_pooled");
      cluster.prepare(name);
      PgConnection admin(connection(name, QStringLiteral("postgres")));
      const Pooler pooler(cluster, poolSize, learners + 100);
      if (!pooler.started()) {
        ok = false;
        return;
      }
      const double serverBefore = cluster.processorMs();
      const double ownBefore = ProcessorTime::own();
      const auto begun = Clock::now();
      const QByteArray title = QStringLiteral("%1, pooled").arg(QLatin1String(label)).toUtf8();
      const Summary summary = runClass(title.constData(), serverLearner,
                                       pooler.connection(name, QStringLiteral("bench_pc")),
                                       QStringLiteral("生徒"), learners, startEvery, slot, spread);
      const double poolerMs = pooler.processorMs();
      printProcessor(cluster.processorMs() - serverBefore + poolerMs,
                     ProcessorTime::own() - ownBefore, msSince(begun), learners);
      std::printf("%-20s of which pgbouncer %.1f ms per learner\n", "", poolerMs / learners);
      std::printf("answer p99 / flush p99 pooled           : %.2f\n",
                  summary.answerP99 / floor.p99Ms);
      ok = checkServer(admin, learners) && ok && summary.failures == 0;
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

    if (runs('A')) {
      std::printf("\n== A: %d learners, %d questions, all at the same instant\n", classSize,
                  kQuestions);
      serverClass("server", QStringLiteral("bench_a"), classSize, {},
                  std::chrono::milliseconds(100), false, 2, pooled ? classSize : 0);
      localClass("local data folder", classSize, {}, std::chrono::milliseconds(100), false);
    }

    if (runs('B')) {
      std::printf("\n== B: %d learners, %d questions, one answer per %lld ms slot each\n",
                  classSize, kQuestions, static_cast<long long>(spreadSlot.count()));
      serverClass("server", QStringLiteral("bench_b"), classSize, {}, spreadSlot, true);
      localClass("local data folder", classSize, {}, spreadSlot, true);
    }

    const auto every = bigSpan / bigClass;
    if (runs('C')) {
      std::printf("\n== C: %d learners over %lld s, one starting every %lld ms\n", bigClass,
                  static_cast<long long>(bigSpan.count() / 1000),
                  static_cast<long long>(every.count()));
      serverClass("server", QStringLiteral("bench_c"), bigClass, every, {}, false, 2,
                  pooled ? 100 : 0);
      localClass("local data folder", bigClass, every, {}, false);
    }

    if (runs('R')) {
      std::printf(
          "\n== R: %d learners over %lld s, one starting every %lld ms, one answer per"
          " %lld ms slot each\n",
          bigClass, static_cast<long long>(bigSpan.count() / 1000),
          static_cast<long long>(every.count()), static_cast<long long>(readingSlot.count()));
      serverClass("server", QStringLiteral("bench_r"), bigClass, every, readingSlot, true, 1,
                  pooled ? bigClass : 0);
    }

    std::printf("\n== the disk's own flush again, after the classes\n");
    FlushFloor::measure(cluster.folder(), quick ? 2 : 5);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    return 1;
  }
  return ok ? 0 : 1;
}
