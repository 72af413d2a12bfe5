// Every answer of a finished quiz is kept beside its result: in Kanswer.DB,
// made when first needed, written in the same transaction as the result's
// row of Krecord.DB, and carried by the pending file when the two cannot be
// stored.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "../store/QStringPrinter.h"
#include "AnswerTable.h"
#include "BookPath.h"
#include "FolderTable.h"
#include "ResultKeeper.h"
#include "ResultStore.h"
#include "TQuery.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "TestDataFolder.h"

// GoogleTest finds PrintTo by the type's namespace, so this overload stands outside the unnamed
// one. It leaves out the right answer's text and the two mistakes: answers that differ only there
// print alike in a failure message.
void PrintTo(const KeptAnswer& answer, std::ostream* os) {
  *os << "{" << answer.questionNo << ", " << answer.questionId << ", "
      << answer.question.toStdString() << ", choice " << int(answer.choice) << ", button "
      << answer.button << ", " << answer.seconds << " s}";
}

namespace {

// Every text and id is derived from `no`, so that a swapped column shows up in a comparison: no 2
// gives question id 20, 問題2, 正2, 誤2A and 誤2B.
KeptAnswer keptAnswer(qint64 no, AnswerKind choice, int button, double seconds) {
  return {no,
          no * 10,
          QStringLiteral("問題%1").arg(no),
          QStringLiteral("正%1").arg(no),
          QStringLiteral("誤%1A").arg(no),
          QStringLiteral("誤%1B").arg(no),
          choice,
          button,
          seconds};
}

// `second` goes into the finishing time and keeps quizzes of one user and book apart; it must stay
// within 0 to 59 for the QTime to be valid. The 457 milliseconds show whether storing keeps the
// time to the millisecond. The rate fits the answers, one right of three.
FinishedQuiz quizWithAnswers(qint64 userId, const QString& book, int second) {
  return {
      userId,
      book,
      33.3,
      QDateTime(QDate(2024, 6, 1), QTime(9, 0, second, 457)),
      {keptAnswer(1, AnswerKind::SecondWrong, 1, 2.5), keptAnswer(2, AnswerKind::Right, 3, 0.731),
       keptAnswer(3, AnswerKind::FirstWrong, 2, 12.04)}};
}

// One row of Kanswer.DB: the result it belongs to and the answer.
struct AnswerRow {
  qint64 userId = 0;
  QString bookName;
  QDateTime eDate;
  KeptAnswer answer;
  // Compares member by member, so times must match to the millisecond and seconds exactly, without
  // a tolerance.
  friend bool operator==(const AnswerRow&, const AnswerRow&) = default;
};

void PrintTo(const AnswerRow& row, std::ostream* os) {
  *os << "{" << row.userId << ", " << row.bookName.toStdString() << ", "
      << row.eDate.toString(Qt::ISODateWithMs).toStdString() << ", ";
  // The overload being defined here hides the global one from ordinary lookup; the call still
  // reaches it through the namespace of KeptAnswer.
  PrintTo(row.answer, os);
  *os << "}";
}

// The rows a stored quiz should leave behind: user, book and time repeated on each answer, in the
// order of the answers. A quiz without answers gives no rows.
QList<AnswerRow> rowsOf(const FinishedQuiz& quiz) {
  QList<AnswerRow> rows;
  for (const KeptAnswer& answer : quiz.answers)
    rows.append({quiz.userId, quiz.bookName, quiz.finishedAt, answer});
  return rows;
}

class AnswerStoreTest : public ::testing::Test {
 protected:
  // Pending results are stored only for users Kuser.DB knows.
  void SetUp() override {
    // The tests write the user ids 1, 2 and 3 as literals, so as many users have to be there
    // before any of them runs.
    for (const char16_t* name : {u"一郎", u"二郎", u"三郎"})
      folder.addUser(QString::fromUtf16(name));
  }
  QString answers() const { return folder.path(AnswerTable::kFileName); }
  QString record() const { return folder.path(DataFiles::kRecord); }
  PendingResults pending() const { return PendingResults::inDataFolder(folder.exeFolder()); }
  // Each call makes a new keeper, as a new start of the program would, so what passes from one to
  // the next lies in the files and the shared session. The second pending file is in a folder of
  // its own; a test that expects Where::DataFolder thereby tells the two apart.
  ResultKeeper keeper() {
    return ResultKeeper(session, folder.exeFolder(), pending(),
                        PendingResults(userDir.filePath(QStringLiteral("pending.json"))));
  }

  // Every row of Kanswer.DB, in the order stored.
  QList<AnswerRow> answerRows() const {
    // Reads through a session other than the one that stored, so the rows are those the file
    // really holds.
    TSession reader;
    FolderTable opened(reader, folder.exeFolder(), AnswerTable::kFileName,
                       FolderTable::Access::ReadOnly);
    QList<AnswerRow> rows;
    // The braces fill AnswerRow and KeptAnswer by position: the columns must be read in the order
    // of the members. Choice is kept as a number and cast back.
    for (TTable& t = opened.table(); !t.IsEmpty() && !t.Eof(); t.Next())
      rows.append({t.AsInteger(Col::UserID),
                   t.AsString(Col::BookName),
                   t.AsDateTime(Col::EDate),
                   {t.AsInteger(Col::QuestionNo), t.AsInteger(Col::QuestionID),
                    t.AsString(Col::Question), t.AsString(Col::Correct), t.AsString(Col::Mistake1),
                    t.AsString(Col::Mistake2), AnswerKind(t.AsInteger(Col::Choice)),
                    int(t.AsInteger(Col::Button)), t.AsFloat(Col::Seconds)}});
    return rows;
  }

  int resultRows() const { return folder.rowCount(DataFiles::kRecord); }

  // Members are destroyed in reverse order, so the session goes before the folders it works in.
  TestDataFolder folder;
  QTemporaryDir userDir;
  TSession session;
};

TEST_F(AnswerStoreTest, AResultsAnswersAreStoredWithItOnceInATableMadeWhenFirstNeeded) {
  // A result without answers (kept by an older version) needs no table.
  ASSERT_TRUE(storeFinishedQuiz(
      session, folder.exeFolder(),
      {1, QStringLiteral("理科"), 50, QDateTime(QDate(2024, 5, 1), QTime(8, 0)), {}}));
  EXPECT_FALSE(QFile::exists(answers()));

  const FinishedQuiz first = quizWithAnswers(1, QStringLiteral("算数"), 0);
  const FinishedQuiz second = quizWithAnswers(2, QStringLiteral("算数"), 1);
  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), first));
  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), second));
  // Storing the same result again is no error: it returns false, and the checks below show that
  // neither table grew.
  EXPECT_FALSE(storeFinishedQuiz(session, folder.exeFolder(), first)) << "stored twice";
  // Three are the 理科 result without answers and the two of 算数.
  EXPECT_EQ(resultRows(), 3);
  EXPECT_EQ(answerRows(), rowsOf(first) + rowsOf(second));
  // Nothing of the making is left beside it.
  EXPECT_EQ(QDir(folder.exeFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{AnswerTable::kFileName, DataFiles::kRecord, DataFiles::kUser,
                         DataFiles::kTemplate, QStringLiteral("korubera.ini")}));
}

// The question analysis reads the answers of a book with their results by
// the link the README gives.
TEST_F(AnswerStoreTest, TheAnswersOfABookAreFoundWithTheirResults) {
  // Nine answers in all, three of them of 理科, which the query has to leave out. The seconds 0, 1
  // and 2 settle the order by EDate.
  for (const FinishedQuiz& quiz : {quizWithAnswers(1, QStringLiteral("算数"), 0),
                                   quizWithAnswers(1, QStringLiteral("理科"), 1),
                                   quizWithAnswers(2, QStringLiteral("算数"), 2)})
    ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), quiz));
  TQuery query(session);
  query.DatabaseName = folder.exeFolder();
  query.SQL = QStringList{
      QStringLiteral("SELECT r.UserID, r.Rate, a.QuestionID, a.Choice, a.Seconds"),
      QStringLiteral("FROM \"Kanswer.DB\" a JOIN \"Krecord.DB\" r"),
      QStringLiteral("  ON r.UserID = a.UserID AND r.BookName = a.BookName AND r.EDate = a.EDate"),
      QStringLiteral("WHERE a.BookName = :parBookName"),
      QStringLiteral("ORDER BY r.EDate, a.QuestionNo")};
  // The name is given without the colon it has in the SQL.
  query.setParamText(QStringLiteral("parBookName"), QStringLiteral("算数"));
  query.Open();
  const QList<QList<QVariant>> rows = query.fetch(100);
  // Two quizzes of 算数 with three answers each; the limit of 100 cuts nothing off. A join that
  // missed part of the link would pair answers with results of another quiz and give more rows.
  ASSERT_EQ(rows.size(), 6);
  // User 1's question 1 has id 10 and was answered SecondWrong, stored as 2. The last row is user
  // 2's question 3, id 30, answered FirstWrong, stored as 1.
  EXPECT_EQ(rows[0], (QList<QVariant>{qint64(1), 33.3, qint64(10), qint64(2), 2.5}));
  EXPECT_EQ(rows[5], (QList<QVariant>{qint64(2), 33.3, qint64(30), qint64(1), 12.04}));
}

// Whatever keeps the answers from being stored keeps the result from being
// stored too; both are kept pending and stored together once that is mended.
TEST_F(AnswerStoreTest, AnswersThatCannotBeStoredLeaveNoResultAndArePendingWithIt) {
  const struct {
    const char* what;
    // Empty when the table is left alone, so it has to be tested before the call.
    std::function<void(const QString& path)> spoil;
    StoreCause cause;
    bool spoilsTheTable;  // else only this quiz's values are at fault
  } cases[] = {
      {"answers table not a table",
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("not a table at all");
       },
       StoreCause::NotATable, true},
      {"answers table without Seconds",
       [](const QString& path) {
         TableLayout layout = Layouts::answer();
         layout.fields.removeIf([](const FieldDef& field) { return field.name == Col::Seconds; });
         TableFile::create(path, layout);
       },
       StoreCause::MissingColumn, true},
      {"an answer without a code page 932 form", {}, StoreCause::Unmappable, false},
  };
  int second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the round before left; in the first round there is nothing to remove, so the
    // result isn't checked.
    QFile::remove(answers());
    if (c.spoil) c.spoil(answers());
    FinishedQuiz quiz = quizWithAnswers(1, QStringLiteral("算数"), ++second);
    // Only the last of the three answers can't be stored. The two before it could be, so a store
    // that wrote answers one by one without undoing them would leave traces.
    if (!c.spoilsTheTable) quiz.answers[2].question = QStringLiteral("問題😀");

    const KeptResult kept = keeper().keep(quiz);
    EXPECT_EQ(kept.where, KeptResult::Where::DataFolder);
    // ASSERT and not EXPECT, because the lines below dereference the error.
    ASSERT_TRUE(kept.storeError);
    EXPECT_EQ(kept.storeError->cause(), c.cause);
    EXPECT_EQ(kept.storeError->file(), answers());
    EXPECT_EQ(resultRows(), 0) << "a result stored without its answers";
    EXPECT_EQ(pending().load(), QList<FinishedQuiz>{quiz});
    // No mending of the table helps a quiz whose own text can't be stored, so it is taken out of
    // the pending file and the round ends here.
    if (!c.spoilsTheTable) {
      pending().remove({quiz});
      continue;
    }

    // Removing the spoiled file is the mending: the next store finds no table and makes a good
    // one.
    ASSERT_TRUE(QFile::remove(answers()));
    EXPECT_FALSE(keeper().storePending().has_value());
    EXPECT_EQ(resultRows(), 1);
    EXPECT_EQ(answerRows(), rowsOf(quiz));
    EXPECT_FALSE(QFile::exists(pending().filePath()));
    // Starts the next round with an empty result table; otherwise its check for 0 results would
    // count this round's row.
    ASSERT_TRUE(QFile::remove(record()));
    TableFile::create(record(), Layouts::record());
  }
}

TEST_F(AnswerStoreTest, PendingResultsCarryTheirAnswersAndAreStoredWithThemExactlyOnce) {
  // Without the result table nothing can be stored, which sends the first quiz to the pending
  // file.
  QFile::rename(record(), record() + QStringLiteral(".away"));
  const FinishedQuiz first = quizWithAnswers(1, QStringLiteral("算数"), 0);
  const FinishedQuiz second = quizWithAnswers(2, QStringLiteral("算数"), 1);
  EXPECT_EQ(keeper().keep(first).where, KeptResult::Where::DataFolder);
  EXPECT_EQ(pending().load(), QList<FinishedQuiz>{first}) << "the answers as they were";

  // The second was stored just before a kill, which left it pending too.
  QFile::rename(record() + QStringLiteral(".away"), record());
  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), second));
  // The file now holds the first quiz, not stored yet, and the second, stored already.
  pending().add(second);
  // The first start stores the first quiz and drops the second as a duplicate. The second start
  // finds no pending file and must change nothing.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    EXPECT_FALSE(keeper().storePending().has_value());
    EXPECT_EQ(resultRows(), 2);
    // The second quiz comes first, because it was stored directly before the pending one.
    EXPECT_EQ(answerRows(), rowsOf(second) + rowsOf(first));
    EXPECT_FALSE(QFile::exists(pending().filePath()));
  }
}

// A pending file written before answers were kept holds results alone; they
// are stored as they are.
TEST_F(AnswerStoreTest, APendingFileOfTheFormerFormatIsStored) {
  {
    // The enclosing block closes the file, so its contents are written out before the keeper reads
    // it.
    QFile file(pending().filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": 1, "results": [{"userId": 3, "bookName": "算数", "rate": 75,
                   "finishedAt": "2024-06-01T09:00:00.000"}]})");
  }
  EXPECT_FALSE(keeper().storePending().has_value());
  EXPECT_EQ(resultRows(), 1);
  // Results without answers don't bring the answers table into being, from a pending file either.
  EXPECT_FALSE(QFile::exists(answers()));
  EXPECT_FALSE(QFile::exists(pending().filePath()));
}

}  // namespace
