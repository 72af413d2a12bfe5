// A result and its answers are written in one transaction across two files
// (Krecord.DB and Kanswer.DB). Whenever the writer is killed, the next
// reader finds both or neither, and the data folder works on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <iostream>

#include "../store/QStringPrinter.h"
#include "AnswerTable.h"
#include "BookPath.h"
#include "ResultStore.h"
#include "TSession.h"
#include "TableCheck.h"
#include "TestDataFolder.h"

namespace {

const QString kResultWriter = QStringLiteral(RESULT_WRITER_PATH);
constexpr int kAnswers = 3;

struct WriterRun {
  bool killed = false;
  int exitCode = 0;
  QByteArray output;
  QByteArray errors;
};

WriterRun runWriter(const QString& folder, const QStringList& options, int writer) {
  QProcess process;
  process.start(kResultWriter,
                options + QStringList{folder, QString::number(writer), QStringLiteral("1")});
  if (!process.waitForFinished(30000)) process.kill();
  process.waitForFinished();
  return {process.exitStatus() == QProcess::CrashExit, process.exitCode(),
          process.readAllStandardOutput(), process.readAllStandardError()};
}

// The super-journals in `folder`.
QStringList superJournalsIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden);
}

bool journalLeftIn(const QString& folder) {
  for (const QFileInfo& file :
       QDir(folder).entryInfoList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden))
    if (file.size() > 0) return true;
  return false;
}

// Files of the store's own work that must not stay once it is done. A
// super-journal that a kill left before any journal named it stays: SQLite
// never needs it again, and removing such files while another program may be
// committing would be unsafe.
QStringList workFilesIn(const QString& folder) {
  return QDir(folder).entryList(
      {QStringLiteral("*-journal"), QStringLiteral(".*.part"), QStringLiteral(".*.lock")},
      QDir::Files | QDir::Hidden);
}

// Temporary folders in memory while it lives, where there is such a file
// system: the sweep is about the order of the changes, which a kill (unlike
// a power cut) does not need synced, and thousands of syncs would make it
// slow.
class TemporaryFoldersInMemory {
 public:
  TemporaryFoldersInMemory() : before_(qgetenv("TMPDIR")) {
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) qputenv("TMPDIR", "/dev/shm");
  }
  ~TemporaryFoldersInMemory() {
    if (before_.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", before_);
  }

 private:
  QByteArray before_;
};

// The results of every writer and their answers, read as the program reads
// them, which rolls back what a kill cut off.
void expectBothOrNeither(const QString& folder) {
  const QList<TableCheck::Result> results = TableCheck::results(folder);
  EXPECT_EQ(TableCheck::answersProblem(results, TableCheck::answers(folder), kAnswers), QString());
  EXPECT_EQ(TableCheck::integrity(QDir(folder).filePath(DataFiles::kRecord)), QStringLiteral("ok"));
  const QString answers = QDir(folder).filePath(AnswerTable::kFileName);
  if (QFileInfo::exists(answers)) {
    EXPECT_EQ(TableCheck::integrity(answers), QStringLiteral("ok"));
  }
}

int resultsOf(const QString& folder, qint64 writer) {
  int count = 0;
  for (const TableCheck::Result& row : TableCheck::results(folder))
    count += row.userId.toLongLong() == writer;
  return count;
}

// Every change to a file the store makes while storing one result is a kill
// point: the sweep kills the writer before the first, then before the
// second, and so on until one run ends by itself.
TEST(ResultWriterKilledAtEachFileChange, LeavesAResultWithAllItsAnswersOrNeither) {
  const TemporaryFoldersInMemory inMemory;
  const struct {
    const char* what;
    bool answersTableThere;
  } phases[] = {
      {"the answers table made for the first result", false},
      {"the answers table there already", true},
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.what);
    int superJournals = 0, rolledBack = 0, kills = 0, strays = 0;
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 400) << "the writer never ended by itself";
      SCOPED_TRACE(testing::Message() << "killed before change " << k);
      TestDataFolder folder;
      if (phase.answersTableThere) {
        TSession session;
        FinishedQuiz earlier{9, QStringLiteral("writer9"), 1, QDateTime::currentDateTime(), {}};
        for (int i = 1; i <= kAnswers; ++i) earlier.answers << TableCheck::writerAnswer(9, 1, i);
        ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), earlier));
      }
      const QStringList options{QStringLiteral("--answers"), QString::number(kAnswers)};
      const WriterRun run =
          runWriter(folder.exeFolder(), options + QStringList{"--kill-at", QString::number(k)}, 1);
      if (!run.killed) {
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(run.output, QByteArray("1\n"));
        expectBothOrNeither(folder.exeFolder());
        EXPECT_EQ(resultsOf(folder.exeFolder(), 1), 1);
        break;
      }
      ++kills;
      const bool superJournal = !superJournalsIn(folder.exeFolder()).isEmpty();
      const bool journal = journalLeftIn(folder.exeFolder());
      superJournals += superJournal && journal;
      expectBothOrNeither(folder.exeFolder());
      const int stored = resultsOf(folder.exeFolder(), 1);
      EXPECT_LE(stored, 1);
      rolledBack += journal && stored == 0;
      // What the reading left: SQLite removes a super-journal once no
      // journal needs it.
      strays += !superJournalsIn(folder.exeFolder()).isEmpty();
      if (HasFailure()) return;

      // The folder works on: the next result is stored with its answers and
      // nothing of the cut-off work stays. Once for each kill point while
      // the table is made; storing into it is the same in both phases.
      if (phase.answersTableThere) continue;
      const WriterRun next = runWriter(folder.exeFolder(), options, 1);
      EXPECT_FALSE(next.killed);
      EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
      expectBothOrNeither(folder.exeFolder());
      EXPECT_EQ(resultsOf(folder.exeFolder(), 1), stored + 1);
      EXPECT_EQ(workFilesIn(folder.exeFolder()), QStringList());
      if (HasFailure()) return;
    }
    EXPECT_GT(superJournals, 0) << "no kill left journals naming a super-journal";
    EXPECT_GT(rolledBack, 0) << "no kill left a write to roll back";
    std::cout << "[ figures  ] " << phase.what << ": " << kills << " kill points; " << superJournals
              << " left journals and a super-journal, " << rolledBack
              << " a write that was rolled back, " << strays
              << " a super-journal that no journal names" << std::endl;
  }
}

// Seeded, so that a failing series of kill moments can be run again.
constexpr quint32 kAnswerKillSeed = 20240615;
constexpr int kAnswerKills = 20;
constexpr int kAnswerKillMaxDelayUs = 30000;

// An endless writer of results with many answers, killed at random moments.
TEST(ResultWriterKilledAtRandom, LeavesEveryResultWithAllItsAnswersOrNeither) {
  constexpr int kManyAnswers = 40;
  TestDataFolder folder;
  QRandomGenerator random(kAnswerKillSeed);
  int cutOffCommits = 0;  // kills that left journals naming a super-journal
  for (int round = 1; round <= kAnswerKills; ++round) {
    SCOPED_TRACE(testing::Message() << "kill " << round);
    const qsizetype strayBefore = superJournalsIn(folder.exeFolder()).size();
    QProcess writer;
    writer.start(kResultWriter, {QStringLiteral("--answers"), QString::number(kManyAnswers),
                                 folder.exeFolder(), QString::number(round), QStringLiteral("0")});
    ASSERT_TRUE(writer.waitForStarted(10000)) << writer.errorString().toStdString();
    ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
    QThread::usleep(random.bounded(kAnswerKillMaxDelayUs));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit)
        << "the writer ended by itself: " << writer.readAllStandardError().toStdString();
    cutOffCommits += journalLeftIn(folder.exeFolder()) &&
                     superJournalsIn(folder.exeFolder()).size() > strayBefore;

    const QList<TableCheck::Result> results = TableCheck::results(folder.exeFolder());
    EXPECT_EQ(
        TableCheck::answersProblem(results, TableCheck::answers(folder.exeFolder()), kManyAnswers),
        QString());
    if (HasFailure()) return;
  }
  std::cout << "[ figures  ] kills that cut a commit across the two files off: " << cutOffCommits
            << " of " << kAnswerKills << std::endl;
}

}  // namespace
