// The server goes away during a quiz and comes back: the call in flight
// fails with a clear error, what was recorded stays, and repeating the call
// stores nothing twice.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "ClassroomClient.h"
#include "LiveClassHelpers.h"
#include "LiveClassListener.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

class ServerRestart : public ServerTest {
 protected:
  void TearDown() override { TestCluster::start(); }  // whatever happened, for the next test
};

TEST_F(ServerRestart, QuizGoesOnAfterTheServerIsBack) {
  QList<BookRow> rows;
  for (int i = 1; i <= 3; ++i)
    rows.append({i,
                 QStringLiteral("問%1").arg(i),
                 QStringLiteral("正"),
                 QStringLiteral("誤1"),
                 QStringLiteral("誤2"),
                 {}});
  ClassroomClient(teacher_).publishBook(QStringLiteral("本"), rows);

  ClassroomClient client(learner_);
  const QuizStart quiz =
      client.startQuiz(client.registerUser(QStringLiteral("太郎")), QStringLiteral("本"));
  client.answer(quiz.token, 1, 1, 1.0);

  TestCluster::stop(QStringLiteral("immediate"));
  QElapsedTimer timer;
  timer.start();
  try {
    client.answer(quiz.token, 2, 2, 1.0);
    ADD_FAILURE() << "answered with the server stopped";
  } catch (const ServerError& error) {
    EXPECT_TRUE(error.serverCause() == ServerCause::ConnectionLost ||
                error.serverCause() == ServerCause::Unreachable)
        << error.message().toStdString();
  }
  // And again while it is still down: the client tries to connect anew.
  try {
    client.answer(quiz.token, 2, 2, 1.0);
    ADD_FAILURE() << "answered with the server stopped";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::Unreachable);
  }
  EXPECT_LT(timer.elapsed(), 1000 * (PgConnection::kDefaultConnectSeconds + 5));

  TestCluster::start();
  // The first answer survived; the one that failed was not recorded.
  EXPECT_EQ(client.nextQuestion(quiz.token)->place, 2);
  const Verdict second = client.answer(quiz.token, 2, 2, 1.0);
  // The reply to a repeated answer is the recorded one.
  const Verdict repeated = client.answer(quiz.token, 2, 2, 1.0);
  EXPECT_EQ(repeated.right, second.right);
  EXPECT_EQ(repeated.rightCount + repeated.wrongCount, 2);
  client.answer(quiz.token, 3, 3, 1.0);
  const Result result = client.finish(quiz.token);

  // The server stops after storing the result; finishing again once it is
  // back returns the stored result and stores nothing.
  TestCluster::stop(QStringLiteral("immediate"));
  EXPECT_THROW(client.finish(quiz.token), ServerError);
  TestCluster::start();
  const Result again = client.finish(quiz.token);
  EXPECT_EQ(again.rate, result.rate);
  EXPECT_EQ(again.stored, result.stored);

  PgConnection admin(admin_);
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.answers").toInt(0, 0), 3);
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.results").toInt(0, 0), 1);
}

// The teacher's live view while the whole server restarts: the listener
// notices, keeps trying while the server is down, and once back reads the
// class again once, with what was answered after the restart and nothing
// twice.
TEST_F(ServerRestart, TheLiveViewFollowsTheClassAgainAfterTheServerRestarts) {
  ClassroomClient(teacher_).publishBook(QStringLiteral("本"), liveBook(3));
  LiveClassListener listener(teacher_, QStringLiteral("本"),
                             QDateTime::currentDateTime().addSecs(-5));
  listener.setRetryInterval(std::chrono::milliseconds(300));
  listener.start();
  LiveLearner hanako(learner_, QStringLiteral("花子"), QStringLiteral("本"));
  hanako.answer("正");
  ASSERT_GE(runUntil([&] { return listener.state().answerCount() == 1; }), 0);

  TestCluster::stop(QStringLiteral("immediate"));
  ASSERT_GE(runUntil([&] { return !listener.connected(); }), 0);
  EXPECT_FALSE(listener.problem().isEmpty());
  // Still down a while: the tries fail quietly.
  runUntil([] { return false; }, 1000);
  EXPECT_FALSE(listener.connected());
  TestCluster::start();
  ASSERT_GE(runUntil([&] { return listener.connected(); }, 15000), 0);
  EXPECT_EQ(listener.fullReadings(), 2);

  // The learner's own connection learns of the restart at its next call.
  EXPECT_THROW(hanako.client.listBooks(), ServerError);
  hanako.answer("誤1");
  hanako.answer("正");
  hanako.client.finish(hanako.quiz.token);
  ASSERT_GE(runUntil([&] {
              return listener.state().learners(listener.serverNow(), 60).value(0).finished;
            }),
            0);
  const Live::LearnerRow row = listener.state().learners(listener.serverNow(), 60).value(0);
  EXPECT_EQ(row.answered, 3);
  EXPECT_EQ(row.right, 2);
  EXPECT_EQ(row.rate, std::optional(66.7));
  EXPECT_EQ(listener.state().answerCount(), 3);
}

}  // namespace
