// A book given as a test ("テストとして出題"), proved on the learner's own
// login: nothing of the right answers before the teacher closes the test,
// one finished quiz per name, and the review once it is closed.
#include <gtest/gtest.h>

#include "ClassroomClient.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

// Each test starts with a published book of two questions whose test is open. The helpers go
// through plain SQL on the learner's login, so the server's own replies are checked without the
// client between.
class TestMode : public ServerTest {
 protected:
  void SetUp() override {
    // Must come first: teacher_ is empty until the base has made the logins.
    ServerTest::SetUp();
    ClassroomClient teacher(teacher_);
    QList<BookRow> rows;
    // Each text carries its question's number, so a row can be traced later: question 2 has 正2 as
    // its right answer and 解説2 as its explanation.
    for (int i = 1; i <= 2; ++i)
      rows.append({i, QStringLiteral("問%1").arg(i), QStringLiteral("正%1").arg(i),
                   QStringLiteral("誤a%1").arg(i), QStringLiteral("誤b%1").arg(i),
                   QStringLiteral("解説%1").arg(i)});
    teacher.publishBook(QStringLiteral("試験"), rows);
    // Publishing alone does not open a test; openTest tells by its result whether it changed
    // anything.
    EXPECT_FALSE(teacher.testOpen(QStringLiteral("試験")));
    EXPECT_TRUE(teacher.openTest(QStringLiteral("試験")));
    EXPECT_FALSE(teacher.openTest(QStringLiteral("試験")));  // open already
    EXPECT_TRUE(teacher.testOpen(QStringLiteral("試験")));
  }

  QUuid start(PgConnection& learner, qint64 user) {
    return learner.exec("SELECT token FROM korubera_api.start_quiz($1, '試験')", {pgInt(user)})
        .toUuid(0, 0);
  }
  // Presses button 1 for both questions. Whether that is right does not matter to the callers,
  // which only need quizzes with no question left open.
  void answerAll(PgConnection& learner, const QUuid& token) {
    for (int place = 1; place <= 2; ++place)
      learner.exec("SELECT * FROM korubera_api.answer($1, $2, 1, 1.0)",
                   {pgUuid(token), pgInt(place)});
  }
};

// Follows one quiz through the whole life of a test: answered, finished, refused a review, then
// reviewed after the close. The same token serves throughout, and finish is called on it three
// times, giving the hidden result first and the full one at the end.
TEST_F(TestMode, TheRepliesTellNothingUntilTheTeacherClosesTheTest) {
  PgConnection learner(learner_);
  const qint64 user = learner.exec("SELECT korubera_api.register_user('一郎')").toInt(0, 0);
  const QUuid token = start(learner, user);
  for (int place = 1; place <= 2; ++place) {
    for (int again = 0; again < 2; ++again) {  // a repeated answer tells no more
      const PgResult reply = learner.exec(
          "SELECT is_right, explanation, right_count, wrong_count, answer_position,"
          " chosen_position FROM korubera_api.answer($1, $2, 2, 1.0)",
          {pgUuid(token), pgInt(place)});
      // Columns 0 to 4 would give away the result and must be null; column 5 only echoes the
      // button the learner pressed.
      for (int column = 0; column < 5; ++column) EXPECT_TRUE(reply.isNull(0, column)) << column;
      EXPECT_EQ(reply.toInt(0, 5), 2);
    }
  }
  const PgResult finished = learner.exec(
      "SELECT rate, right_count, question_count FROM korubera_api.finish($1)", {pgUuid(token)});
  EXPECT_TRUE(finished.isNull(0, 0));
  EXPECT_TRUE(finished.isNull(0, 1));
  EXPECT_EQ(finished.toInt(0, 2), 2);
  EXPECT_EQ(sqlStateOf(learner, "SELECT * FROM korubera_api.test_review($1)", {pgUuid(token)}),
            QStringLiteral("KR014"));
  // Only the teacher opens and closes tests.
  EXPECT_EQ(sqlStateOf(learner, "SELECT korubera_api.close_test('試験')"), QStringLiteral("42501"));
  // 42501 is PostgreSQL's standard code for insufficient privilege, unlike the KR codes, which are
  // not among its own.
  EXPECT_EQ(sqlStateOf(learner, "SELECT korubera_api.open_test('試験')"), QStringLiteral("42501"));
  // The client says so in its own types.
  ClassroomClient client(learner_);
  EXPECT_TRUE(client.finish(token).rateHidden);
  try {
    // The same request as the plain SQL above that got KR014, now expected as a typed cause.
    client.review(token);
    ADD_FAILURE() << "reviewed before the test was closed";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::TestNotClosed);
  }

  ClassroomClient teacher(teacher_);
  // One quiz was taken and finished in this test, and the call returns 1.
  EXPECT_EQ(teacher.closeTest(QStringLiteral("試験")), 1);
  EXPECT_FALSE(teacher.testOpen(QStringLiteral("試験")));
  const QList<ReviewRow> review = client.review(token);
  // ASSERT, as the lines below index into the list.
  ASSERT_EQ(review.size(), 2);
  EXPECT_EQ(review[0].question, QStringLiteral("問1"));
  EXPECT_EQ(review[0].chosenPos, 2);
  // The test does not fix where the right answer stands. Button 2 was pressed, so the row counts
  // as right exactly when answerPos is 2.
  EXPECT_EQ(review[0].right, review[0].answerPos == 2);
  // Positions count from 1 and the list from 0: answerPos 3 reads buttons[2].
  EXPECT_EQ(review[0].buttons[review[0].answerPos - 1], QStringLiteral("正1"));
  EXPECT_EQ(review[1].explanation, QStringLiteral("解説2"));
  const Result result = client.finish(token);
  EXPECT_FALSE(result.rateHidden);
  EXPECT_EQ(result.questionCount, 2);
  // A book whose test is closed is an ordinary one again.
  const Verdict verdict =
      client.answer(client.startQuiz(user, QStringLiteral("試験")).token, 1, 1, 1.0);
  EXPECT_FALSE(verdict.recordedOnly);
  try {
    teacher.closeTest(QStringLiteral("試験"));
    ADD_FAILURE() << "closed twice";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::NoOpenTest);
  }
}

// The limit has to hold at two points: when a second quiz is finished, and when a further one is
// started.
TEST_F(TestMode, ANameFinishesOneQuizOfATest) {
  PgConnection learner(learner_);
  const qint64 user = learner.exec("SELECT korubera_api.register_user('二郎')").toInt(0, 0);
  const QUuid first = start(learner, user);
  const QUuid second = start(learner, user);  // started before either was finished
  // Both quizzes are answered in full, so an unanswered question cannot be the reason for the
  // refusal below.
  answerAll(learner, first);
  answerAll(learner, second);
  learner.exec("SELECT * FROM korubera_api.finish($1)", {pgUuid(first)});
  // A refusal would throw and fail the test here, so repeating finish on the same token must be
  // accepted.
  learner.exec("SELECT * FROM korubera_api.finish($1)", {pgUuid(first)});  // the same again
  EXPECT_EQ(sqlStateOf(learner, "SELECT * FROM korubera_api.finish($1)", {pgUuid(second)}),
            QStringLiteral("KR013"));
  EXPECT_EQ(sqlStateOf(learner, "SELECT * FROM korubera_api.start_quiz($1, '試験')", {pgInt(user)}),
            QStringLiteral("KR013"));
  // Another name may; so may the same name in the next test of the book.
  const qint64 other = learner.exec("SELECT korubera_api.register_user('三郎')").toInt(0, 0);
  start(learner, other);
  ClassroomClient teacher(teacher_);
  teacher.closeTest(QStringLiteral("試験"));
  teacher.openTest(QStringLiteral("試験"));
  // No expectation is needed: a refused start throws.
  start(learner, user);

  PgConnection admin(admin_);
  // The database is this test's own, so the count covers everything: the repeated finish added no
  // second row, the refused one left none, and the later quizzes were never finished.
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.results").toInt(0, 0), 1);
}

TEST_F(TestMode, AnAnswerAfterTheTestIsClosedIsRefused) {
  PgConnection learner(learner_);
  const qint64 user = learner.exec("SELECT korubera_api.register_user('四郎')").toInt(0, 0);
  const QUuid token = start(learner, user);
  // Leaves question 2 unanswered when the test closes.
  learner.exec("SELECT * FROM korubera_api.answer($1, 1, 1, 1.0)", {pgUuid(token)});
  ClassroomClient(teacher_).closeTest(QStringLiteral("試験"));
  // Else the right answers, public now, could be given to the rest.
  EXPECT_EQ(
      sqlStateOf(learner, "SELECT * FROM korubera_api.answer($1, 2, 1, 1.0)", {pgUuid(token)}),
      QStringLiteral("KR015"));
  // With one of two questions answered and further answers refused, the quiz cannot be finished
  // either.
  EXPECT_EQ(sqlStateOf(learner, "SELECT * FROM korubera_api.finish($1)", {pgUuid(token)}),
            QStringLiteral("KR006"));
}

}  // namespace
