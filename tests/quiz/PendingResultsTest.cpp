// A finished quiz's result is never lost: what cannot be stored is kept
// pending and stored at the next chance, exactly once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <thread>

#include "../store/QStringPrinter.h"
#include "BookPath.h"
#include "FolderTable.h"
#include "ResultKeeper.h"
#include "ResultStore.h"
#include "SqliteDb.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "TestDataFolder.h"

// GoogleTest finds this by the type of its argument, so it stands in the global namespace and not
// in the unnamed one below. Kept answers are not printed: two results differing only in them look
// alike in a failure.
void PrintTo(const FinishedQuiz& quiz, std::ostream* os) {
  *os << "{" << quiz.userId << ", " << quiz.bookName.toStdString() << ", " << quiz.rate << ", "
      << quiz.finishedAt.toString(Qt::ISODateWithMs).toStdString() << "}";
}

namespace {

void PrintTo(StoreCause cause, std::ostream* os) { *os << storeCauseText(cause).toStdString(); }

// A result without answers. `msAfterNine` sets results apart that are otherwise equal: 1000 gives
// 09:00:01.000.
FinishedQuiz quiz(qint64 userId, const QString& book, double rate, int msAfterNine) {
  return {userId, book, rate, QDateTime(QDate(2024, 6, 1), QTime(9, 0)).addMSecs(msAfterNine), {}};
}

// Gives each test a data folder with two known users, a separate directory as the user location,
// and a record table that can be spoiled and renewed to make storing fail and succeed.
class PendingResultsTest : public ::testing::Test {
 protected:
  // Results are stored only for users Kuser.DB knows.
  void SetUp() override {
    // The numbers are asserted because the results below name their users by 1 and 2.
    ASSERT_EQ(folder.addUser(QStringLiteral("一郎")), 1);
    ASSERT_EQ(folder.addUser(QStringLiteral("二郎")), 2);
  }
  PendingResults inDataFolder() const { return PendingResults::inDataFolder(folder.exeFolder()); }
  // Built from a path in a temporary directory, so these tests leave the real user location alone.
  PendingResults inUserLocation() const {
    return PendingResults(userDir.filePath(QStringLiteral("pending.json")));
  }
  // Each call makes a new keeper, so whatever one call leaves for the next has to pass through the
  // files, as it does between two runs of the program.
  ResultKeeper keeper() {
    return ResultKeeper(session, folder.exeFolder(), inDataFolder(), inUserLocation());
  }

  QString record() const { return folder.path(DataFiles::kRecord); }
  // Truncating drops the rows stored so far, and the text left in their place cannot be opened as
  // a table.
  void spoilRecord() const {
    QFile file(record());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a table at all");
  }
  // The new table is empty, so rows() afterwards shows just what was stored since.
  void renewRecord() const {
    QFile::remove(record());
    TableFile::create(record(), Layouts::record());
  }

  // Every row of Krecord.DB, in the order stored.
  QList<FinishedQuiz> rows() const {
    TSession reader;
    FolderTable opened(reader, folder.exeFolder(), DataFiles::kRecord,
                       FolderTable::Access::ReadOnly);
    // Answers are left empty, so a result expected from rows() must be given without them.
    QList<FinishedQuiz> all;
    for (TTable& table = opened.table(); !table.IsEmpty() && !table.Eof(); table.Next())
      all.append({table.AsInteger(Col::UserID),
                  table.AsString(Col::BookName),
                  table.AsFloat(Col::Rate),
                  table.AsDateTime(Col::EDate),
                  {}});
    return all;
  }

  TestDataFolder folder;
  QTemporaryDir userDir;
  TSession session;
  const FinishedQuiz first = quiz(1, QStringLiteral("算数"), 66.7, 0);
  const FinishedQuiz second = quiz(2, QStringLiteral("理科"), 100, 1000);
};

TEST_F(PendingResultsTest, AResultThatCannotBeStoredIsKeptAndStoredBeforeTheNextOne) {
  const struct {
    const char* what;
    std::function<void()> spoil;
    StoreCause cause;
  } cases[] = {
      {"not a table", [this] { spoilRecord(); }, StoreCause::NotATable},
      {"missing", [this] { QFile::remove(record()); }, StoreCause::Missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second case starts clean: by the end of the first the pending file is gone, and
    // renewRecord() drops the rows stored in it.
    c.spoil();
    const KeptResult kept = keeper().keep(first);
    EXPECT_EQ(kept.where, KeptResult::Where::DataFolder);
    // The error is reported even though the result was kept, so the caller can tell the user why
    // it is only pending.
    ASSERT_TRUE(kept.storeError);
    EXPECT_EQ(kept.storeError->cause(), c.cause);
    EXPECT_EQ(kept.pendingFile, inDataFolder().filePath());
    EXPECT_EQ(inDataFolder().load(), QList<FinishedQuiz>{first});

    renewRecord();
    // Keeping the second result first stores the pending one, which is why the rows come out in
    // the order the quizzes were finished.
    EXPECT_EQ(keeper().keep(second).where, KeptResult::Where::Stored);
    EXPECT_EQ(rows(), (QList<FinishedQuiz>{first, second}));
    EXPECT_FALSE(QFile::exists(inDataFolder().filePath()));
  }
}

TEST_F(PendingResultsTest, AResultIsKeptWhileAnotherProgramHoldsTheTablePastTheBusyTimeout) {
  {
    SqliteDb other = SqliteDb::open(record(), SQLITE_OPEN_READWRITE, record(), StoreAction::Open);
    // Takes the write lock at once, without changing anything. keep() then waits until its busy
    // timeout runs out and keeps the result pending instead of failing.
    other.exec(QStringLiteral("BEGIN IMMEDIATE"), StoreAction::Write);
    const KeptResult kept = keeper().keep(first);
    EXPECT_EQ(kept.where, KeptResult::Where::DataFolder);
    ASSERT_TRUE(kept.storeError);
    EXPECT_EQ(kept.storeError->cause(), StoreCause::Busy);
  }
  // The block's end closed the other connection and with it gave up the lock, so the table can be
  // written again.
  EXPECT_FALSE(keeper().storePending().has_value());
  EXPECT_EQ(rows(), QList<FinishedQuiz>{first});
  EXPECT_FALSE(QFile::exists(inDataFolder().filePath()));
}

TEST_F(PendingResultsTest, AShortLockIsWaitedFor) {
  SqliteDb other = SqliteDb::open(record(), SQLITE_OPEN_READWRITE, record(), StoreAction::Open);
  other.exec(QStringLiteral("BEGIN IMMEDIATE"), StoreAction::Write);
  std::thread release([&] {
    // Half a second is well within the time a writer waits, so keep() is already waiting when the
    // lock goes and must succeed without using the pending file.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.exec(QStringLiteral("COMMIT"), StoreAction::Write);
  });
  const KeptResult kept = keeper().keep(first);
  // Joined before anything is checked: a thread destroyed while still joinable ends the whole
  // program, and it uses `other` until it is done.
  release.join();
  EXPECT_EQ(kept.where, KeptResult::Where::Stored);
  EXPECT_EQ(rows(), QList<FinishedQuiz>{first});
}

// A book name the table cannot hold keeps its result pending; it does not
// hold up the results after it.
TEST_F(PendingResultsTest, AResultTheTableCannotHoldStaysPendingWithoutHoldingUpOthers) {
  // The emoji has no form in the table's character set, so this result fails on every attempt,
  // however healthy the table is.
  const FinishedQuiz unmappable = quiz(1, QStringLiteral("本😀"), 50, 0);
  const KeptResult kept = keeper().keep(unmappable);
  EXPECT_EQ(kept.where, KeptResult::Where::DataFolder);
  ASSERT_TRUE(kept.storeError);
  EXPECT_EQ(kept.storeError->cause(), StoreCause::Unmappable);

  // The pending result is tried again here and fails again; the new one must be stored all the
  // same, and only the failing one stays in the file.
  EXPECT_EQ(keeper().keep(second).where, KeptResult::Where::Stored);
  EXPECT_EQ(rows(), QList<FinishedQuiz>{second});
  EXPECT_EQ(inDataFolder().load(), QList<FinishedQuiz>{unmappable});
}

// The program killed after storing a pending result and before rewriting the
// pending file leaves the result in both places.
TEST_F(PendingResultsTest, StoringPendingResultsNeverStoresOneTwice) {
  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), first));
  // Differs from `first` by a single millisecond and must count as a result of its own, not as a
  // duplicate.
  const FinishedQuiz aMillisecondLater = quiz(1, QStringLiteral("算数"), 66.7, 1);
  PendingResults pending = inDataFolder();
  // `pending` exists before the second writer adds to the file. Its next add() must therefore
  // start from what the file holds by then, or it would drop `second`.
  pending.add(first);
  inDataFolder().add(second);  // a second writer of the same file
  pending.add(aMillisecondLater);
  ASSERT_EQ(pending.load(), (QList<FinishedQuiz>{first, second, aMillisecondLater}));

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    EXPECT_FALSE(keeper().storePending().has_value());
    EXPECT_EQ(rows(), (QList<FinishedQuiz>{first, second, aMillisecondLater}));
    EXPECT_FALSE(QFile::exists(pending.filePath()));
  }
}

// The number serves for the first two fields and the question text; in this test only `choice`
// bears on the rate.
KeptAnswer answered(qint64 no, AnswerKind choice) {
  return {no,
          no,
          QStringLiteral("問%1").arg(no),
          QStringLiteral("正"),
          QStringLiteral("誤1"),
          QStringLiteral("誤2"),
          choice,
          1,
          1.5};
}

// A planted or damaged pending file may hold results no quiz gives. They are
// not stored, and not lost either: they go to a file beside the pending one
// and the user is told. A rate is taken from the answers kept with it.
TEST_F(PendingResultsTest, ImpossiblePendingResultsAreSetAsideNeitherStoredNorLost) {
  // Read once, so that a planted result and the one expected in the table carry exactly the same
  // time.
  const QDateTime now = QDateTime::currentDateTime();
  FinishedQuiz contradicted = quiz(1, QStringLiteral("国語"), 100, 5);
  // One right answer of three gives 33.3, against the planted rate of 100. The result is stored
  // with the rate worked out from its answers.
  contradicted.answers = {answered(1, AnswerKind::Right), answered(2, AnswerKind::FirstWrong),
                          answered(3, AnswerKind::SecondWrong)};
  FinishedQuiz asAnswered = contradicted;
  asAnswered.rate = 33.3;
  asAnswered.answers.clear();  // rows() reads the result rows only
  // The first six are set aside, the last three stored. Finish times may lie a little ahead, as
  // clocks differ: three minutes is accepted, an hour is not. A rate without answers to check it
  // against is taken as it stands if it is possible, as with `first`.
  const struct {
    const char* what;
    FinishedQuiz planted;
    std::optional<FinishedQuiz> stored;  // nothing: set aside
  } cases[] = {
      {"a rate of 1e9", quiz(1, QStringLiteral("算数"), 1e9, 0), std::nullopt},
      {"a negative rate", quiz(1, QStringLiteral("算数"), -50, 1), std::nullopt},
      {"a rate just over 100", quiz(1, QStringLiteral("算数"), 100.1, 2), std::nullopt},
      {"a date in 9999",
       {1, QStringLiteral("算数"), 50, QDateTime(QDate(9999, 1, 1), QTime(0, 0)), {}},
       std::nullopt},
      {"an hour ahead", {2, QStringLiteral("算数"), 50, now.addSecs(3600), {}}, std::nullopt},
      {"an unknown user", quiz(99, QStringLiteral("算数"), 50, 3), std::nullopt},
      {"a clock three minutes fast",
       {2, QStringLiteral("理科"), 80, now.addSecs(180), {}},
       FinishedQuiz{2, QStringLiteral("理科"), 80, now.addSecs(180), {}}},
      {"a rate its answers contradict", contradicted, asAnswered},
      {"a real result", first, first},
  };
  // Filled in the order of the cases, since the table and the set-aside file are both expected to
  // keep the order of the pending file.
  QList<FinishedQuiz> planted, stored, setAside;
  for (const auto& c : cases) {
    planted << c.planted;
    if (c.stored)
      stored << *c.stored;
    else
      setAside << c.planted;
  }
  inDataFolder().add(planted);

  // One keeper is held on to here, because the list of results set aside is asked of the object
  // that ran storePending().
  ResultKeeper keeper = this->keeper();
  // Setting results aside is no store error; the caller learns of it from setAside() alone.
  EXPECT_FALSE(keeper.storePending().has_value());
  EXPECT_EQ(rows(), stored);
  EXPECT_FALSE(QFile::exists(inDataFolder().filePath()));
  const PendingResults aside = inDataFolder().setAside();
  EXPECT_EQ(aside.filePath(), folder.path(QStringLiteral("Krecord.pending.rejected.json")));
  EXPECT_EQ(aside.load(), setAside);
  EXPECT_EQ(keeper.setAside().size(), setAside.size());
  const QString message = setAsideMessage(keeper.setAside(), keeper.setAsideFile());
  EXPECT_TRUE(message.contains(aside.filePath())) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("ユーザー番号 99"))) << message.toStdString();

  // Looked at again, they stay where they are.
  EXPECT_FALSE(this->keeper().storePending().has_value());
  EXPECT_EQ(rows(), stored);
  EXPECT_EQ(aside.load(), setAside);
}

// Many pending results are stored in a few transactions: each exactly once,
// also those stored before a kill, and one the table cannot hold stays
// pending without holding up the others; while another program holds the
// table, nothing is written and nothing leaves the file.
TEST_F(PendingResultsTest, ManyPendingResultsAreStoredInBatchesEachExactlyOnce) {
  QList<FinishedQuiz> many;
  // Users alternate between 1 and 2, rates run from 0 to 100 and start over, and each result has
  // its own millisecond: i = 102 gives user 1, rate 1, 102 ms.
  for (int i = 0; i < 650; ++i) many << quiz(1 + i % 2, QStringLiteral("算数"), i % 101, i);
  const FinishedQuiz unmappable = quiz(1, QStringLiteral("本😀"), 50, 400);
  // Moves the later results up by one, so the list has 651 entries and many[649] is the one made
  // with i = 648.
  many.insert(400, unmappable);
  // Duplicates at the start, in the middle and near the end, so that they fall among results still
  // to be stored.
  for (int i : {0, 300, 649}) ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), many[i]));
  inDataFolder().add(many);
  const QList<FinishedQuiz> before = rows();
  {
    SqliteDb other = SqliteDb::open(record(), SQLITE_OPEN_READWRITE, record(), StoreAction::Open);
    other.exec(QStringLiteral("BEGIN IMMEDIATE"), StoreAction::Write);
    const std::optional<StoreError> busy = keeper().storePending();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->cause(), StoreCause::Busy);
  }
  EXPECT_EQ(rows(), before);
  // Also the three already stored stay in the file while the table is locked.
  EXPECT_EQ(inDataFolder().load(), many);

  EXPECT_FALSE(keeper().storePending().has_value());
  // The three rows stored earlier come first, then the other 647 in the order of the file, 650 in
  // all. The one the table cannot hold is left out.
  QList<FinishedQuiz> expected = before;
  for (const FinishedQuiz& quiz : std::as_const(many))
    if (!expected.contains(quiz) && !(quiz == unmappable)) expected << quiz;
  // Compared first, as a wrong count is easier to read than two lists of hundreds of results.
  EXPECT_EQ(rows().size(), expected.size());
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(inDataFolder().load(), QList<FinishedQuiz>{unmappable});
}

TEST_F(PendingResultsTest, WhenTheDataFolderCannotKeepAResultTheUserLocationDoes) {
  spoilRecord();
  // Nothing can be written where the data folder's pending file belongs.
  ASSERT_TRUE(QDir().mkdir(inDataFolder().filePath()));
  KeptResult kept = keeper().keep(first);
  EXPECT_EQ(kept.where, KeptResult::Where::UserLocation);
  ASSERT_TRUE(kept.keepError);
  // Names the place that failed, while pendingFile names the one that took the result.
  EXPECT_EQ(kept.keepError->file(), inDataFolder().filePath());
  EXPECT_EQ(kept.pendingFile, inUserLocation().filePath());
  EXPECT_EQ(inUserLocation().load(), QList<FinishedQuiz>{first});

  renewRecord();
  // Takes up the user location's file as well. The directory still blocking the data folder's
  // pending file must not be reported as an error.
  EXPECT_FALSE(keeper().storePending().has_value());
  EXPECT_EQ(rows(), QList<FinishedQuiz>{first});
  EXPECT_FALSE(QFile::exists(inUserLocation().filePath()));

  // Neither place can keep it: the message says the result is lost and
  // gives it, so that it can be written down.
  spoilRecord();
  // Possible only because the pending file of that name was removed once its result was stored.
  ASSERT_TRUE(QDir().mkdir(inUserLocation().filePath()));
  kept = keeper().keep(second);
  EXPECT_EQ(kept.where, KeptResult::Where::Nowhere);
  const QString message = keptResultMessage(kept, second);
  EXPECT_TRUE(message.contains(QStringLiteral("理科"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("2024-06-01T09:00:01.000"))) << message.toStdString();
}

TEST_F(PendingResultsTest, APendingFileThatCannotBeReadIsNeverReplaced) {
  // One unreadable entry makes the whole file unreadable: dropping just that entry on the next
  // write would lose a result.
  const struct {
    const char* what;
    QByteArray bytes;
    StoreCause cause;
  } cases[] = {
      {"a newer format", R"({"format": 4, "results": []})", StoreCause::UnsupportedFormat},
      {"not JSON", "{\"format\": 1, \"results\": [", StoreCause::BadText},
      {"an entry without its rate",
       R"({"format": 1, "results": [{"userId": 1, "bookName": "x",
           "finishedAt": "2024-06-01T09:00:00.000"}]})",
       StoreCause::BadText},
  };
  // Forces keep() to look for a pending file in each case, the table being unable to take the
  // result.
  spoilRecord();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile file(inDataFolder().filePath());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(c.bytes);
    }
    try {
      inDataFolder().load();
      ADD_FAILURE() << "read";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.cause(), c.cause);
      EXPECT_EQ(error.file(), inDataFolder().filePath());
    }
    // The unreadable file counts as a place that cannot keep the result, so the next place is used
    // and the bytes stay as they were.
    EXPECT_EQ(keeper().keep(first).where, KeptResult::Where::UserLocation);
    QFile file(inDataFolder().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.bytes);
    // Lets the next case start with an empty user location again.
    QFile::remove(inUserLocation().filePath());
  }
}

TEST_F(PendingResultsTest, TheUserLocationIsKeyedByTheDataFolder) {
  QTemporaryDir other;
  const QString here = PendingResults::inUserLocation(folder.exeFolder()).filePath();
  // The same folder spelt differently must lead to the same file, or results kept under one
  // spelling would not be found under the other.
  EXPECT_EQ(PendingResults::inUserLocation(folder.exeFolder() + QStringLiteral("./")).filePath(),
            here);
  // Two data folders must not share a file, or one would store the other's results.
  EXPECT_NE(PendingResults::inUserLocation(other.path()).filePath(), here);
  EXPECT_FALSE(here.startsWith(folder.exeFolder()));
}

}  // namespace
