// The analyses and a learner's history read the answers a finished quiz keeps
// beside its result (Kanswer.DB), joined to the result they belong to.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <stdexcept>
#include <utility>

#include "../store/QStringPrinter.h"
#include "AnswerRecords.h"
#include "AnswerTable.h"
#include "BookStatsExpect.h"
#include "ItemAnalysis.h"
#include "MemoryReader.h"
#include "RecordStatistics.h"
#include "ResultStore.h"
#include "StoreError.h"
#include "TSession.h"
#include "TestDataFolder.h"

namespace {

QDateTime at(int minute) { return QDateTime(QDate(2024, 6, 1), QTime(9, minute, 5, 457)); }

KeptAnswer kept(qint64 no, AnswerKind choice, int button, double seconds) {
  return {no,
          no + 100,
          QStringLiteral("問題%1").arg(no),
          QStringLiteral("正%1").arg(no),
          QStringLiteral("誤%1A").arg(no),
          QStringLiteral("誤%1B").arg(no),
          choice,
          button,
          seconds};
}

RecordedAnswer recorded(const KeptAnswer& a) {
  return {
      {a.questionId, a.question, a.correct, a.mistake1, a.mistake2}, a.choice, a.button, a.seconds};
}

void expectAnswers(const QList<RecordedAnswer>& read, const QList<KeptAnswer>& stored) {
  ASSERT_EQ(read.size(), stored.size());
  for (int i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    const RecordedAnswer want = recorded(stored[i]);
    EXPECT_EQ(read[i].shown, want.shown);
    EXPECT_EQ(read[i].chosen, want.chosen);
    EXPECT_EQ(read[i].position, want.position);
    EXPECT_DOUBLE_EQ(read[i].seconds, want.seconds);
  }
}

class AnswerRecordsTest : public ::testing::Test {
 protected:
  void store(const FinishedQuiz& quiz) {
    storeFinishedQuiz(session, folder.exeFolder(), quiz, QuizOrigin::JustFinished);
  }

  TestDataFolder folder;
  TSession session;
};

TEST_F(AnswerRecordsTest, AFolderThatNeverKeptAnswersSaysSo) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("歴史"), 50, at(1));
  EXPECT_FALSE(
      AnswerRecords::readBookAnswers(folder.exeFolder(), QStringLiteral("歴史"), session).kept);
  EXPECT_FALSE(AnswerRecords::readQuizAnswers(folder.exeFolder(),
                                              {user, QStringLiteral("歴史"), at(1), 50}, session)
                   .kept);
}

TEST_F(AnswerRecordsTest, ReadsEachQuizOfABookWithItsResultAndAnswersInOrder) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  const qint64 suzuki = folder.addUser(QStringLiteral("鈴木"));
  const FinishedQuiz later{
      sato,
      QStringLiteral("歴史"),
      50,
      at(9),
      {kept(1, AnswerKind::Right, 2, 1.5), kept(2, AnswerKind::SecondWrong, 3, 4.25)}};
  const FinishedQuiz earlier{
      suzuki,
      QStringLiteral("歴史"),
      0,
      at(3),
      {kept(1, AnswerKind::FirstWrong, 1, 0.5), kept(2, AnswerKind::FirstWrong, 1, 7)}};
  const FinishedQuiz otherBook{
      sato, QStringLiteral("地理"), 100, at(5), {kept(1, AnswerKind::Right, 3, 2)}};
  store(later);
  store(earlier);
  store(otherBook);
  // A result kept before answers were: it has none, and is no quiz of the analysis.
  folder.addResult(suzuki, QStringLiteral("歴史"), 100, at(1));

  const AnswerRecords::BookAnswers book =
      AnswerRecords::readBookAnswers(folder.exeFolder(), QStringLiteral("歴史"), session);
  EXPECT_TRUE(book.kept);
  ASSERT_EQ(book.quizzes.size(), 2);
  EXPECT_EQ(book.quizzes[0].result.userId, suzuki);
  EXPECT_EQ(book.quizzes[0].result.when, at(3));
  EXPECT_EQ(book.quizzes[0].result.bookName, QStringLiteral("歴史"));
  EXPECT_DOUBLE_EQ(book.quizzes[0].result.rate, 0);
  expectAnswers(book.quizzes[0].answers, earlier.answers);
  EXPECT_EQ(book.quizzes[1].result.userId, sato);
  EXPECT_DOUBLE_EQ(book.quizzes[1].result.rate, 50);
  expectAnswers(book.quizzes[1].answers, later.answers);

  const AnswerRecords::QuizAnswers quiz = AnswerRecords::readQuizAnswers(
      folder.exeFolder(), {sato, QStringLiteral("歴史"), at(9), 50}, session);
  EXPECT_TRUE(quiz.kept);
  expectAnswers(quiz.answers, later.answers);
  EXPECT_FALSE(AnswerRecords::readQuizAnswers(folder.exeFolder(),
                                              {suzuki, QStringLiteral("歴史"), at(1), 100}, session)
                   .kept);
}

// A quiz's answers are read in the order of the book (their QuestionNo),
// whatever order the rows were written in.
TEST_F(AnswerRecordsTest, AnswersComeInTheOrderOfTheBookWhateverOrderTheyWereWrittenIn) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  const KeptAnswer first = kept(1, AnswerKind::Right, 1, 1);
  const KeptAnswer second = kept(2, AnswerKind::FirstWrong, 2, 2);
  const KeptAnswer third = kept(3, AnswerKind::SecondWrong, 3, 3);
  store({sato, QStringLiteral("歴史"), 50, at(2), {third, first, second}});
  const AnswerRecords::BookAnswers book =
      AnswerRecords::readBookAnswers(folder.exeFolder(), QStringLiteral("歴史"), session);
  ASSERT_EQ(book.quizzes.size(), 1);
  expectAnswers(book.quizzes[0].answers, {first, second, third});
}

KeptAnswer withOldText(KeptAnswer answer) {
  answer.question += QStringLiteral("（旧）");
  return answer;
}

RecordedQuiz recordedQuiz(const FinishedQuiz& quiz) {
  RecordedQuiz recorded{{quiz.userId, quiz.bookName, quiz.finishedAt, quiz.rate}, {}};
  for (const KeptAnswer& answer : quiz.answers) recorded.answers.append(::recorded(answer));
  return recorded;
}

// The analysis summed quiz by quiz as the rows are read equals the analysis
// of the same quizzes held in a list in the order they were taken: for a
// book known only by its answers' latest texts, and for a current book that
// has dropped a question, with answers given to an older text of another.
TEST_F(AnswerRecordsTest, TheStreamedAnalysisEqualsTheAnalysisOfTheQuizzesInTheirOrder) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  const qint64 suzuki = folder.addUser(QStringLiteral("鈴木"));
  const qint64 tanaka = folder.addUser(QStringLiteral("田中"));
  const QString history = QStringLiteral("歴史");
  // Stored out of the order they were taken in.
  const QList<FinishedQuiz> stored{
      {sato,
       history,
       200.0 / 3,
       at(9),
       {kept(1, AnswerKind::Right, 2, 1.5), kept(2, AnswerKind::SecondWrong, 3, 4.25),
        kept(3, AnswerKind::Right, 1, 2)}},
      {suzuki,
       history,
       100.0 / 3,
       at(3),
       {kept(1, AnswerKind::FirstWrong, 1, 0.5), withOldText(kept(2, AnswerKind::FirstWrong, 1, 7)),
        kept(3, AnswerKind::Right, 2, 3)}},
      {tanaka,
       history,
       200.0 / 3,
       at(5),
       {kept(3, AnswerKind::FirstWrong, 3, 6), kept(1, AnswerKind::Right, 1, 1),
        kept(2, AnswerKind::Right, 2, 2.5)}},
      {sato,
       history,
       200.0 / 3,
       at(1),
       {kept(1, AnswerKind::SecondWrong, 2, 9), withOldText(kept(2, AnswerKind::Right, 3, 5)),
        kept(3, AnswerKind::Right, 1, 4)}},
  };
  for (const FinishedQuiz& quiz : stored) store(quiz);
  store({sato, QStringLiteral("地理"), 100, at(7), {kept(1, AnswerKind::Right, 3, 2)}});
  // Each quiz's answers in the order of the book, the quizzes in time order.
  QList<RecordedQuiz> taken;
  for (const int i : {3, 1, 2, 0}) taken.append(recordedQuiz(stored[i]));
  std::rotate(taken[2].answers.begin(), taken[2].answers.begin() + 1, taken[2].answers.end());

  const auto streamed = [&](const QList<BookBulk::Row>& book) {
    ItemAnalysis::Accumulator accumulator(book);
    EXPECT_TRUE(
        AnswerRecords::forEachBookQuiz(folder.exeFolder(), history, session,
                                       [&](const RecordedQuiz& quiz) { accumulator.add(quiz); }));
    return accumulator.finish();
  };

  ItemAnalysis::LatestTexts latest;
  AnswerRecords::forEachBookQuiz(folder.exeFolder(), history, session,
                                 [&](const RecordedQuiz& quiz) { latest.add(quiz); });
  const QList<BookBulk::Row> fromAnswers = ItemAnalysis::bookFromAnswers(taken);
  ASSERT_EQ(latest.book().size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(latest.book()[i].question, fromAnswers[i].question);
  EXPECT_EQ(fromAnswers[1].question.question, QStringLiteral("問題2"));
  const ItemAnalysis::BookStats unknownBook = streamed(latest.book());
  EXPECT_EQ(unknownBook.quizzes, 4);
  EXPECT_EQ(unknownBook.changedAnswers, 2);
  expectSameStats(unknownBook, ItemAnalysis::analyse(fromAnswers, taken));

  const QList<BookBulk::Row> withoutThird = fromAnswers.first(2);
  const ItemAnalysis::BookStats currentBook = streamed(withoutThird);
  EXPECT_EQ(currentBook.removedAnswers, 4);
  expectSameStats(currentBook, ItemAnalysis::analyse(withoutThird, taken));

  // The tables are let go of once the analysis returns: a quiz is stored at once.
  store({tanaka, history, 100, at(11), {kept(1, AnswerKind::Right, 1, 1)}});
  EXPECT_EQ(AnswerRecords::readBookAnswers(folder.exeFolder(), history, session).quizzes.size(), 5);
}

// The work SQLite does, counted in steps of its virtual machine over every
// statement that runs to its end while this is alive: what a query plan
// costs, whatever the speed of the machine.
class SqliteSteps {
 public:
  SqliteSteps() {
    total_ = 0;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen));
  }
  ~SqliteSteps() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }
  qint64 total() const { return total_; }

 private:
  static int onOpen(sqlite3* db, const char**, const void*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &onEnd, nullptr);
    return SQLITE_OK;
  }
  static int onEnd(unsigned, void*, void* stmt, void*) {
    total_ += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
  }
  static inline qint64 total_ = 0;
};

// Many results of one book, each with two answers, written straight through
// SQLite in one transaction (storing them one by one would take minutes).
void addQuizzes(const QString& folder, const QString& answers, const QString& book, int count) {
  sqlite3* db = nullptr;
  ASSERT_EQ(
      sqlite3_open(QDir(folder).filePath(QStringLiteral("Krecord.DB")).toUtf8().constData(), &db),
      SQLITE_OK);
  const QByteArray attach = QStringLiteral("ATTACH '%1' AS a; BEGIN").arg(answers).toUtf8();
  ASSERT_EQ(sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  const QByteArray name = book.toUtf8();
  for (int i = 0; i < count; ++i) {
    const QByteArray when = QStringLiteral("2024-06-01T09:%1:%2.000")
                                .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0'))
                                .toUtf8();
    const QByteArray sql = QStringLiteral(
                               "INSERT INTO main.data VALUES (%1, '%2', 50.0, '%3');"
                               "INSERT INTO a.data VALUES (%1, '%2', '%3', 1, 1, '問1', '正', "
                               "'誤A', '誤B', 0, 1, 2.5, 0);"
                               "INSERT INTO a.data VALUES (%1, '%2', '%3', 2, 2, '問2', '正', "
                               "'誤A', '誤B', 1, 2, 3.5, 0);")
                               .arg(1 + i / 3600)
                               .arg(QString::fromUtf8(name), QString::fromUtf8(when))
                               .toUtf8();
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// The book's reviews (今日の復習, which keep no result) are read in the
// same sweep as its quizzes: each review answer with its learner, question,
// time and verdict, none of another book; the quizzes come as they come
// without them. Fed to the analysis, they make each learner's memory the
// one their own review reads (MemoryReader), and change nothing else.
TEST_F(AnswerRecordsTest, TheBooksReviewsAreReadInTheSameSweepForTheLearnersMemory) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  const qint64 suzuki = folder.addUser(QStringLiteral("鈴木"));
  const QString history = QStringLiteral("歴史");
  const auto on = [](int day) {
    return QDateTime(QDate(2024, 6, 1).addDays(day), QTime(9, 0, 5, 457));
  };
  const auto review = [&](qint64 user, const QString& book, int day, QList<KeptAnswer> answers) {
    FinishedQuiz quiz{user, book, 0, on(day), std::move(answers)};
    quiz.origin = AnswerOrigin::Review;
    return quiz;
  };
  store({sato,
         history,
         50,
         on(0),
         {kept(1, AnswerKind::Right, 1, 1), kept(2, AnswerKind::FirstWrong, 2, 1)}});
  store({suzuki,
         history,
         50,
         on(0),
         {kept(1, AnswerKind::SecondWrong, 3, 1), kept(2, AnswerKind::Right, 1, 1)}});
  store(review(sato, history, 1, {kept(2, AnswerKind::Right, 2, 1)}));
  store(review(suzuki, history, 1, {kept(1, AnswerKind::FirstWrong, 1, 1)}));
  store(review(sato, QStringLiteral("地理"), 1, {kept(1, AnswerKind::FirstWrong, 1, 1)}));
  store({sato,
         history,
         100,
         on(3),
         {kept(1, AnswerKind::Right, 1, 1), kept(2, AnswerKind::Right, 2, 1)}});
  store(review(suzuki, history, 5, {kept(1, AnswerKind::Right, 3, 1)}));

  QList<RecordedQuiz> plain;
  ASSERT_TRUE(AnswerRecords::forEachBookQuiz(folder.exeFolder(), history, session,
                                             [&](const RecordedQuiz& q) { plain.append(q); }));
  QList<RecordedQuiz> quizzes;
  QList<ReviewedAnswer> reviews;
  ASSERT_TRUE(AnswerRecords::forEachBookQuiz(
      folder.exeFolder(), history, session,
      [&](const RecordedQuiz& q) {
        EXPECT_EQ(reviews.size(), 3) << "every review before the first quiz";
        quizzes.append(q);
      },
      [&](const ReviewedAnswer& a) { reviews.append(a); }));
  ASSERT_EQ(quizzes.size(), 3);
  ASSERT_EQ(quizzes.size(), plain.size());
  for (int i = 0; i < quizzes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(quizzes[i].result.userId, plain[i].result.userId);
    EXPECT_EQ(quizzes[i].result.when, plain[i].result.when);
    ASSERT_EQ(quizzes[i].answers.size(), plain[i].answers.size());
    for (int j = 0; j < quizzes[i].answers.size(); ++j) {
      EXPECT_EQ(quizzes[i].answers[j].shown, plain[i].answers[j].shown);
      EXPECT_EQ(quizzes[i].answers[j].chosen, plain[i].answers[j].chosen);
    }
  }
  ASSERT_EQ(reviews.size(), 3);
  const struct {
    qint64 userId;
    qint64 questionId;
    QDateTime when;
    bool right;
  } want[] = {{sato, 102, on(1), true}, {suzuki, 101, on(1), false}, {suzuki, 101, on(5), true}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reviews[i].userId, want[i].userId);
    EXPECT_EQ(reviews[i].questionId, want[i].questionId);
    EXPECT_EQ(reviews[i].when, want[i].when);
    EXPECT_EQ(reviews[i].right, want[i].right);
  }

  const QList<BookBulk::Row> book = ItemAnalysis::bookFromAnswers(plain);
  const QDate today = on(9).date();
  ItemAnalysis::Accumulator accumulator(book, today);
  for (const ReviewedAnswer& a : reviews) accumulator.addReview(a);
  for (const RecordedQuiz& q : quizzes) accumulator.add(q);
  const ItemAnalysis::BookStats stats = accumulator.finish();
  expectSameStats(stats, ItemAnalysis::analyse(book, plain, today));
  const Review::LearnerMemory memories[] = {
      MemoryReader::read(folder.exeFolder(), sato, history, session),
      MemoryReader::read(folder.exeFolder(), suzuki, history, session)};
  ASSERT_EQ(stats.questions.size(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const qint64 id = book[i].id;
    const double mean =
        (memories[0].retrievabilityOn(id, today) + memories[1].retrievabilityOn(id, today)) / 2;
    ASSERT_TRUE(stats.questions[i].meanRetrievability);
    EXPECT_NEAR(*stats.questions[i].meanRetrievability, mean, 1e-12);
  }
}

// Once the results table has the planner's statistics (which the reports'
// book list writes) of a big folder, a book's answers are still read by
// looking up each of its results' answers, not by reading every result of
// the book again for each answer: work in proportion to the answers, not to
// answers x results.
TEST_F(AnswerRecordsTest, ReadingABooksAnswersStaysInProportionToThemWithPlannerStatistics) {
  const QString answers = AnswerTable::prepare(folder.exeFolder(), session);
  constexpr int kQuizzes = 1000;
  addQuizzes(folder.exeFolder(), answers, QStringLiteral("歴史"), kQuizzes);
  addQuizzes(folder.exeFolder(), answers, QStringLiteral("地理"), 10);
  const QString records = folder.path(QStringLiteral("Krecord.DB"));
  ASSERT_TRUE(RecordStatistics::refreshIfStale(records, session));
  // What the statistics say of a million results of a hundred books: the
  // planner sees only them, so the small table stands for the big one.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(records.toUtf8().constData(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "UPDATE sqlite_stat1 SET stat = '1000000 10000'", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);

  const SqliteSteps steps;
  const AnswerRecords::BookAnswers book =
      AnswerRecords::readBookAnswers(folder.exeFolder(), QStringLiteral("歴史"), session);
  ASSERT_EQ(book.quizzes.size(), kQuizzes);
  EXPECT_EQ(book.quizzes[7].answers.size(), 2);
  EXPECT_EQ(book.quizzes[7].answers[1].chosen, AnswerKind::FirstWrong);
  // Reading every result of the book for each answer would take millions.
  EXPECT_LT(steps.total(), 200 * kQuizzes) << "steps: " << steps.total();
}

// A book of many quizzes arrives whole and in the order the results were
// stored; a caller that stops with an error gets no further quiz and its
// error, and the tables are let go of at once; a failure of the reading
// reaches the caller with the file it concerns.
TEST_F(AnswerRecordsTest, ManyQuizzesKeepTheirOrderAndErrorsReachTheCaller) {
  const QString answers = AnswerTable::prepare(folder.exeFolder(), session);
  constexpr int kQuizzes = 1500;
  const QString history = QStringLiteral("歴史");
  addQuizzes(folder.exeFolder(), answers, history, kQuizzes);

  QList<RecordedQuiz> read;
  ASSERT_TRUE(AnswerRecords::forEachBookQuiz(folder.exeFolder(), history, session,
                                             [&](const RecordedQuiz& quiz) { read.append(quiz); }));
  ASSERT_EQ(read.size(), kQuizzes);
  for (int i = 1; i < kQuizzes; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(std::pair(read[i - 1].result.when, read[i - 1].result.userId) <
                std::pair(read[i].result.when, read[i].result.userId));
    ASSERT_EQ(read[i].answers.size(), 2);
  }

  constexpr int kStopAt = 700;
  int given = 0;
  EXPECT_THROW(AnswerRecords::forEachBookQuiz(folder.exeFolder(), history, session,
                                              [&](const RecordedQuiz&) {
                                                if (++given == kStopAt)
                                                  throw std::runtime_error("stopped");
                                              }),
               std::runtime_error);
  EXPECT_EQ(given, kStopAt);
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  store({sato, history, 100, at(59), {kept(1, AnswerKind::Right, 1, 1)}});
  EXPECT_EQ(AnswerRecords::readBookAnswers(folder.exeFolder(), history, session).quizzes.size(),
            kQuizzes + 1);

  ASSERT_TRUE(QFile::remove(folder.path(QStringLiteral("Krecord.DB"))));
  try {
    AnswerRecords::forEachBookQuiz(folder.exeFolder(), history, session,
                                   [](const RecordedQuiz&) {});
    ADD_FAILURE() << "no error without the results table";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.cause(), StoreCause::Missing);
    EXPECT_TRUE(error.file().endsWith(QStringLiteral("Krecord.DB"))) << qPrintable(error.file());
  }
}

}  // namespace
