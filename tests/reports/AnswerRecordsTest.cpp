// The analyses and a learner's history read the answers a finished quiz keeps
// beside its result (Kanswer.DB), joined to the result they belong to.
#include <gtest/gtest.h>

#include "../store/QStringPrinter.h"
#include "AnswerRecords.h"
#include "ResultStore.h"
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

}  // namespace
