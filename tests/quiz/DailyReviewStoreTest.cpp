// 今日の復習 without a window: the due questions it asks, and its answers,
// kept in Kanswer.DB as a review's, with no result row, read by the
// learner's memory and by nothing the teacher sees.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include "AnswerRecords.h"
#include "AnswerTable.h"
#include "BookPath.h"
#include "DailyReview.h"
#include "MemoryReader.h"
#include "ResultKeeper.h"
#include "ResultStore.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "TableSchema.h"
#include "TestDataFolder.h"

namespace {

const QString kBook = QStringLiteral("理科");
// The tests give days as offsets from this date, so day 2 is 2026-04-03.
const QDate kDay0(2026, 4, 1);

// A quiz (or review) of `userId` on `day` answering question i + 1 right
// when right[i].
FinishedQuiz taken(qint64 userId, int day, const QList<bool>& right,
                   AnswerOrigin origin = AnswerOrigin::Quiz) {
  // The rate is 50 whatever the answers, and the time of day is fixed. Two quizzes of one user on
  // the same day would therefore share user, book and time, so a test that wants both stored must
  // give them different days.
  FinishedQuiz quiz{userId, kBook, 50, QDateTime(kDay0.addDays(day), QTime(9, 0, 0, 123)), {}};
  quiz.origin = origin;
  for (qsizetype i = 0; i < right.size(); ++i) {
    // The id serves as the question's number too: {true, false} gives question 1 answered right
    // and question 2 answered FirstWrong.
    const qint64 id = i + 1;
    quiz.answers.append({id, id, QStringLiteral("問題%1").arg(id), QStringLiteral("正"),
                         QStringLiteral("誤A"), QStringLiteral("誤B"),
                         right[i] ? AnswerKind::Right : AnswerKind::FirstWrong, 1, 2.0});
  }
  return quiz;
}

// What the teacher's reports read of a book's answers, one line per quiz.
QStringList quizzesOfBook(const QString& folder, TSession& session) {
  // Plain lines let a test compare everything read before and after a step in one go, the order of
  // the quizzes included.
  QStringList lines;
  AnswerRecords::forEachBookQuiz(folder, kBook, session, [&](const RecordedQuiz& quiz) {
    lines << QStringLiteral("%1 %2 %3 %4")
                 .arg(quiz.result.userId)
                 .arg(quiz.result.when.toString(Qt::ISODateWithMs))
                 .arg(quiz.result.rate)
                 .arg(quiz.answers.size());
  });
  return lines;
}

// Straight from the file: the Kind of every answer, in the order stored
// (-1 for an empty one).
QList<int> kindsIn(const QString& path) {
  // Goes past the program's own reading code, so a fault there can't hide what was stored. The
  // list is also empty when the file can't be opened or has no Kind column.
  sqlite3* db = nullptr;
  QList<int> kinds;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    // SQLite reads an empty value as the integer 0, which is the kind of a quiz's answer; the loop
    // below therefore asks for the column's type first and gives -1.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Kind FROM data ORDER BY rowid", -1, &stmt, nullptr) ==
        SQLITE_OK)
      while (sqlite3_step(stmt) == SQLITE_ROW)
        kinds << (sqlite3_column_type(stmt, 0) == SQLITE_NULL ? -1 : sqlite3_column_int(stmt, 0));
    // The statement has to go before the connection, as sqlite3_close refuses while one is open.
    // Finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
  }
  // Outside the condition, because SQLite usually hands out a connection to be closed even when
  // opening fails.
  sqlite3_close(db);
  return kinds;
}

void execute(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The answers table as the program made it before answers had a kind.
TableLayout layoutWithoutKinds() {
  TableLayout layout = Layouts::answer();
  layout.fields.removeIf([](const FieldDef& field) { return field.name == Col::Kind; });
  // The index on UserID goes as well as the column: an older table had neither, and the upgrade
  // has to bring both.
  layout.indexes.removeIf([](const IndexDef& index) { return index.column == Col::UserID; });
  return layout;
}

class DailyReviewStore : public ::testing::Test {
 protected:
  void SetUp() override {
    learner = folder.addUser(QStringLiteral("一郎"));
    other = folder.addUser(QStringLiteral("二郎"));
  }
  QString answers() const { return folder.path(AnswerTable::kFileName); }
  QString record() const { return folder.path(DataFiles::kRecord); }
  PendingResults pending() const { return PendingResults::inDataFolder(folder.exeFolder()); }
  // Made anew on each call; the second pending file lies in another folder than the data, so that
  // Where::DataFolder names just one of them.
  ResultKeeper keeper() {
    return ResultKeeper(session, folder.exeFolder(), pending(),
                        PendingResults(userDir.filePath(QStringLiteral("pending.json"))));
  }
  // Reads the memory from the files at each call, so a test sees the effect of what it has just
  // stored.
  int reviewsOf(qint64 userId, qint64 questionId) {
    return MemoryReader::read(folder.exeFolder(), userId, kBook, session)
        .questions()
        .value(questionId)
        .reviews;
  }

  TestDataFolder folder;
  QTemporaryDir userDir;
  TSession session;
  qint64 learner = 0;
  qint64 other = 0;
};

TEST_F(DailyReviewStore, AReviewKeepsItsAnswersAsAReviewsWithNoResultAndOnlyTheMemoryReadsThem) {
  // Returns how many of the quizzes were stored, here both.
  ASSERT_EQ(storeFinishedQuizzes(
                session, folder.exeFolder(),
                {taken(learner, 0, {true, false, true}), taken(other, 0, {false, false, false})}),
            2);
  // Taken before the review is stored, to be compared with the same reading afterwards.
  const QStringList before = quizzesOfBook(folder.exeFolder(), session);
  ASSERT_EQ(before.size(), 2);
  const int resultsBefore = folder.rowCount(DataFiles::kRecord);

  const FinishedQuiz review = taken(learner, 3, {true, true}, AnswerOrigin::Review);
  const KeptResult kept = keeper().keep(review);
  ASSERT_EQ(kept.where, KeptResult::Where::Stored)
      << (kept.storeError ? kept.storeError->message() : QString()).toStdString();

  EXPECT_EQ(folder.rowCount(DataFiles::kRecord), resultsBefore) << "a review stored a result";
  EXPECT_EQ(quizzesOfBook(folder.exeFolder(), session), before)
      << "the teacher's reports read the review";
  // Asked for by the review's own user, book and time, its answers still aren't given out as a
  // quiz's.
  EXPECT_FALSE(AnswerRecords::readQuizAnswers(folder.exeFolder(),
                                              {learner, kBook, review.finishedAt, 0}, session)
                   .kept);
  // Six answers of the two quizzes with kind 0, then the two of the review with kind 1.
  EXPECT_EQ(kindsIn(answers()), (QList<int>{0, 0, 0, 0, 0, 0, 1, 1}));

  // The learner's memory counts it; no one else's does.
  EXPECT_EQ(reviewsOf(learner, 1), 2);
  // Question 1 was answered in the quiz and in the review, hence 2 above; the review had only two
  // questions, so question 3 stays at 1. The other user keeps the single answer of the quiz.
  EXPECT_EQ(reviewsOf(learner, 3), 1);
  EXPECT_EQ(reviewsOf(other, 1), 1);

  // Kept pending too, it is found stored already and not stored twice.
  EXPECT_FALSE(storeFinishedQuiz(session, folder.exeFolder(), review));
  // Still 6 + 2: the second attempt added nothing.
  EXPECT_EQ(kindsIn(answers()).size(), 8);
}

TEST_F(DailyReviewStore, AnAnswersTableMadeBeforeKindsTakesQuizzesAsBeforeAndReviewsOnceUpgraded) {
  TableFile::create(answers(), layoutWithoutKinds());
  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), taken(learner, 0, {true, false})));
  // A quiz has nothing to say that the older table can't hold, so storing it leaves the columns as
  // they were. Only a review, which must be told apart, brings the upgrade.
  EXPECT_EQ(openTableFile(answers(), TableAccess::ReadOnly, session).fields,
            layoutWithoutKinds().fields)
      << "a quiz changed the older file";
  EXPECT_EQ(reviewsOf(learner, 2), 1);

  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(),
                                taken(learner, 2, {false, true}, AnswerOrigin::Review)));
  // The file is checked as strictly as a new one, and is one.
  const TableConnection upgraded = openTableFile(answers(), TableAccess::ReadWrite, session);
  // The column must stand where a newly made table has it, as the lists of fields are compared in
  // order.
  EXPECT_EQ(upgraded.fields, Layouts::answer().fields);
  EXPECT_EQ(TableSchema::indexColumn(upgraded.db, Col::UserID), Col::UserID);
  EXPECT_EQ(kindsIn(answers()), (QList<int>{-1, -1, 1, 1})) << "older answers are a quiz's";
  // The older answer, whose kind is empty, counts along with the review's: one each for questions
  // 1 and 2.
  EXPECT_EQ(reviewsOf(learner, 1), 2);
  EXPECT_EQ(reviewsOf(learner, 2), 2);
  // The one row is the first quiz's; the review added none.
  EXPECT_EQ(folder.rowCount(DataFiles::kRecord), 1);

  // A quiz now marks its answers as a quiz's.
  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), taken(learner, 4, {true})));
  // The upgraded table gets an explicit 0 for a quiz, while the two oldest answers stay empty.
  EXPECT_EQ(kindsIn(answers()), (QList<int>{-1, -1, 1, 1, 0}));
}

TEST_F(DailyReviewStore, AKindColumnTheProgramDoesNotMakeIsRefusedNamingTheFile) {
  // Two columns have the wrong type. The third has the right one, but its default would make
  // answers stored without a kind read as a review's.
  const struct {
    const char* what;
    const char* alter;
  } cases[] = {
      {"Kind as text", "ALTER TABLE data ADD COLUMN \"Kind\" TEXT(1)"},
      {"Kind as a number", "ALTER TABLE data ADD COLUMN \"Kind\" NUMBER"},
      {"Kind with a default", "ALTER TABLE data ADD COLUMN \"Kind\" LONG DEFAULT 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(answers());
    TableFile::create(answers(), layoutWithoutKinds());
    execute(answers(), c.alter);
    try {
      // Has to be a review, since it is the one that needs the Kind column. The call should throw;
      // reaching the next line is the failure.
      storeFinishedQuiz(session, folder.exeFolder(),
                        taken(learner, 1, {true}, AnswerOrigin::Review));
      ADD_FAILURE() << "stored";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.cause(), StoreCause::UnexpectedSchema);
      EXPECT_EQ(error.file(), answers());
    }
    // The table does have a Kind column here, so the query runs and an empty list means that no
    // answer was written.
    EXPECT_EQ(kindsIn(answers()), QList<int>{});
  }
}

TEST_F(DailyReviewStore, AReviewThatCannotBeStoredIsKeptPendingAndStoredLaterWithoutAResult) {
  // A review writes no result row, yet it is not stored while the result table is missing.
  ASSERT_TRUE(QFile::rename(record(), record() + QStringLiteral(".away")));
  const FinishedQuiz review = taken(learner, 1, {true, false}, AnswerOrigin::Review);
  EXPECT_EQ(keeper().keep(review).where, KeptResult::Where::DataFolder);
  EXPECT_EQ(pending().load(), QList<FinishedQuiz>{review}) << "kept as a review";

  ASSERT_TRUE(QFile::rename(record() + QStringLiteral(".away"), record()));
  // The second start finds nothing pending and must not add the answers again.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    EXPECT_FALSE(keeper().storePending().has_value());
    EXPECT_EQ(folder.rowCount(DataFiles::kRecord), 0);
    EXPECT_EQ(kindsIn(answers()), (QList<int>{1, 1}));
    EXPECT_FALSE(QFile::exists(pending().filePath()));
  }
}

TEST_F(DailyReviewStore, TheDueQuestionsComeLowestRetrievabilityFirstAsTheBookHoldsThemNow) {
  session.AddPassword(TestDataFolder::wordHash());  // the book's, as SelectBook registers it
  const QString bookPath = folder.addBook(
      QStringLiteral("理科.kqb"),
      {{QStringLiteral("一"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), {}},
       {QStringLiteral("二"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), {}},
       {QStringLiteral("三"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), {}},
       {QStringLiteral("四"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), {}}});
  // Question 5 was deleted from the book after it was answered. Questions
  // answered wrongly come due the next day, those answered right twice days
  // later; answered wrongly twice, question 3 is the likelier forgotten.
  ASSERT_EQ(storeFinishedQuizzes(session, folder.exeFolder(),
                                 {taken(learner, 0, {true, true, false, true, false}),
                                  taken(learner, 1, {true, false, false, true}),
                                  taken(other, 1, {false, false, false, false})}),
            3);
  // `day` is an offset from kDay0 and stands for today. The ids agree with those of taken()
  // because the book numbers its four questions 1 to 4 in the order added.
  const auto due = [&](int limit, int day) {
    QList<qint64> ids;
    for (const BookBulk::Row& row : DailyReview::dueQuestions(
             session, folder.exeFolder(), learner, bookPath, kBook, limit, kDay0.addDays(day)))
      ids << row.id;
    return ids;
  };
  const struct {
    int limit;
    int day;
    QList<qint64> ids;
  } cases[] = {
      {20, 0, {}},      // answered today: nothing due
      {20, 2, {3, 2}},  // 1 and 4 not due yet; 5 gone
      {1, 2, {3}},
      {0, 2, {}},
  };
  // On day 2, questions 1 and 4 were right twice and wait. Question 2, right and then wrong, and
  // question 3, wrong twice, are due, 3 first; limit 1 keeps just that one. The other user
  // answered 1 and 4 wrongly on day 1, so their absence also shows that only the learner's own
  // answers count.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", day " << c.day);
    EXPECT_EQ(due(c.limit, c.day), c.ids);
  }
  const QList<BookBulk::Row> rows = DailyReview::dueQuestions(session, folder.exeFolder(), learner,
                                                              bookPath, kBook, 1, kDay0.addDays(2));
  // ASSERT, because the next line reads the first row.
  ASSERT_EQ(rows.size(), 1);
  // The stored answers call this question 問題3, so 三 can only come from the book.
  EXPECT_EQ(rows[0].question.question, QStringLiteral("三")) << "the book's text as it is now";
}

}  // namespace
