// Result writers as separate programs: killed while storing, and two at once
// on the same Krecord.DB or the same pending file. Nothing posted or kept may
// be lost and no row may be half there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <iostream>

#include "../store/QStringPrinter.h"
#include "BookPath.h"
#include "PendingResults.h"
#include "ResultKeeper.h"
#include "TSession.h"
#include "TableCheck.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "TestDataFolder.h"

namespace {

const QString kWriter = QStringLiteral(RESULT_WRITER_PATH);

// Starts a result writer on `folder` as writer `number`; `count` 0 is endless.
void startWriter(QProcess& writer, const QString& folder, int number, int count,
                 const QStringList& options = {}) {
  writer.start(kWriter,
               options + QStringList{folder, QString::number(number), QString::number(count)});
}

// The numbers a writer printed, whole lines only.
QList<qint64> printedNumbers(const QByteArray& output) {
  QList<qint64> numbers;
  const QList<QByteArray> lines = output.split('\n');
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) numbers << lines[i].toLongLong();
  return numbers;
}

QList<qint64> oneTo(qint64 last) {
  QList<qint64> numbers;
  for (qint64 n = 1; n <= last; ++n) numbers << n;
  return numbers;
}

// The rates stored per writer, in ascending order; every row must be whole.
QMap<qint64, QList<qint64>> ratesByWriter(const QList<TableCheck::Result>& rows) {
  QMap<qint64, QList<qint64>> rates;
  for (const TableCheck::Result& row : rows) {
    const qint64 writer = row.userId.toLongLong();
    EXPECT_EQ(TableCheck::problemOf(row, writer), QString()) << "a row of writer " << writer;
    rates[writer] << qint64(row.rate.toDouble());
  }
  for (QList<qint64>& list : rates) std::sort(list.begin(), list.end());
  return rates;
}

// Seeded, so that a failing series of kill moments can be run again.
constexpr quint32 kSeed = 20240601;
constexpr int kKills = 30;
constexpr int kMaxDelayUs = 30000;

TEST(ResultWriterKilled, KeepsEveryPostedResultAndLeavesNoPartialRow) {
  TestDataFolder folder;
  ASSERT_TRUE(folder.isValid());
  const QString record = folder.path(DataFiles::kRecord);
  QRandomGenerator random(kSeed);
  QMap<qint64, qint64> kept;  // rows each earlier writer left
  int cutOffWrites = 0;       // kills that left a journal to roll back

  for (int round = 1; round <= kKills; ++round) {
    SCOPED_TRACE(testing::Message() << "kill " << round);
    QProcess writer;
    startWriter(writer, folder.exeFolder(), round, 0);
    ASSERT_TRUE(writer.waitForStarted(10000)) << writer.errorString().toStdString();
    // The kill falls into the storing loop: after its first result, at a
    // random moment of the following ones.
    ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
    QThread::usleep(random.bounded(kMaxDelayUs));
    writer.kill();  // SIGKILL
    ASSERT_TRUE(writer.waitForFinished(10000));
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit)
        << "the writer ended by itself: " << writer.readAllStandardError().toStdString();
    const QList<qint64> printed = printedNumbers(writer.readAllStandardOutput());
    ASSERT_EQ(printed, oneTo(printed.size()));
    if (QFileInfo(record + QStringLiteral("-journal")).size() > 0) ++cutOffWrites;

    // Read as the program reads it, which rolls back a cut-off write first.
    const QMap<qint64, QList<qint64>> rates =
        ratesByWriter(TableCheck::results(folder.exeFolder()));
    EXPECT_EQ(TableCheck::integrity(record), QStringLiteral("ok"));
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
      EXPECT_EQ(rates.value(it.key()), oneTo(it.value())) << "rows of writer " << it.key();
    // Every printed result is there; the one being posted at the kill may be.
    const QList<qint64> stored = rates.value(round);
    EXPECT_TRUE(stored == oneTo(printed.size()) || stored == oneTo(printed.size() + 1))
        << printed.size() << " printed, " << stored.size() << " stored";
    kept[round] = stored.size();
    if (HasFailure()) return;
  }
  std::cout << "kills that cut off a write: " << cutOffWrites << " of " << kKills << std::endl;
}

TEST(TwoResultWriters, StoreEveryResultOfBoth) {
  constexpr int kEach = 60;
  TestDataFolder folder;
  ASSERT_TRUE(folder.isValid());
  QProcess writers[2];
  for (int i = 0; i < 2; ++i) startWriter(writers[i], folder.exeFolder(), i + 1, kEach);

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "writer " << i + 1);
    ASSERT_TRUE(writers[i].waitForFinished(60000));
    EXPECT_EQ(writers[i].exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(writers[i].exitCode(), 0) << writers[i].readAllStandardError().toStdString();
    EXPECT_EQ(printedNumbers(writers[i].readAllStandardOutput()), oneTo(kEach));
  }
  const QList<TableCheck::Result> rows = TableCheck::results(folder.exeFolder());
  EXPECT_EQ(rows.size(), 2 * kEach);
  const QMap<qint64, QList<qint64>> rates = ratesByWriter(rows);
  EXPECT_EQ(rates.keys(), (QList<qint64>{1, 2}));
  for (qint64 writer : {1, 2}) EXPECT_EQ(rates.value(writer), oneTo(kEach)) << "writer " << writer;
  EXPECT_EQ(TableCheck::integrity(folder.path(DataFiles::kRecord)), QStringLiteral("ok"));
}

// Two programs whose results cannot be stored keep them pending in the same
// file at once: neither may drop the other's.
TEST(TwoResultWriters, KeepingResultsPendingAtOnceLoseNone) {
  constexpr int kEach = 25;
  TestDataFolder folder;
  ASSERT_TRUE(folder.isValid());
  // The writers' numbers are their users, which pending results must have.
  for (const char* name : {"writer1", "writer2"}) folder.addUser(QString::fromLatin1(name));
  const QString record = folder.path(DataFiles::kRecord);
  {
    QFile spoiled(record);
    ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spoiled.write("not a table");
  }
  QTemporaryDir userData;  // must stay unused: the data folder takes the file
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), userData.path());
  QProcess writers[2];
  for (int i = 0; i < 2; ++i) {
    writers[i].setProcessEnvironment(environment);
    startWriter(writers[i], folder.exeFolder(), i + 1, kEach, {QStringLiteral("--keep")});
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "writer " << i + 1);
    ASSERT_TRUE(writers[i].waitForFinished(60000));
    EXPECT_EQ(writers[i].exitCode(), 0) << writers[i].readAllStandardError().toStdString();
    EXPECT_EQ(printedNumbers(writers[i].readAllStandardOutput()), oneTo(kEach));
  }
  EXPECT_TRUE(QDir(userData.path()).isEmpty());

  const PendingResults pending = PendingResults::inDataFolder(folder.exeFolder());
  QMap<qint64, QList<qint64>> kept;
  for (const FinishedQuiz& quiz : pending.load()) kept[quiz.userId] << qint64(quiz.rate);
  for (qint64 writer : {1, 2}) EXPECT_EQ(kept.value(writer), oneTo(kEach)) << "writer " << writer;

  // Once the table is sound, the next start stores them all, once each.
  ASSERT_TRUE(QFile::remove(record));
  TableFile::create(record, Layouts::record());
  TSession session;
  EXPECT_FALSE(ResultKeeper(session, folder.exeFolder()).storePending().has_value());
  const QMap<qint64, QList<qint64>> rates = ratesByWriter(TableCheck::results(folder.exeFolder()));
  for (qint64 writer : {1, 2}) EXPECT_EQ(rates.value(writer), oneTo(kEach)) << "writer " << writer;
  EXPECT_FALSE(QFile::exists(pending.filePath()));
}

}  // namespace
