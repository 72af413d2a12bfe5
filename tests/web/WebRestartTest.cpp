// The classroom server stopped in the middle of a web quiz: the learner gets
// a Japanese page quickly, and once the server is back the quiz goes on from
// the question where it was, with nothing recorded twice.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "ClassroomClient.h"
#include "ConnectionPool.h"
#include "TestCluster.h"
#include "WebBrowser.h"
#include "WebQuiz.h"

using namespace Classroom;

// Holds the one test that stops the cluster every test shares, which is why the restart sits in
// TearDown: it also runs when an ASSERT ends the test early.
class WebRestart : public ServerTest {
 protected:
  void TearDown() override { TestCluster::start(); }  // whatever happened, for the next test
};

TEST_F(WebRestart, QuizGoesOnWhereItWasOnceTheServerIsBack) {
  QList<BookRow> rows;
  // Row 1 becomes 問1 with the right answer 正1 and the wrong ones 誤a1 and 誤b1; the last field stays
  // empty.
  for (int i = 1; i <= 3; ++i)
    rows.append({i, QStringLiteral("問%1").arg(i), QStringLiteral("正%1").arg(i),
                 QStringLiteral("誤a%1").arg(i), QStringLiteral("誤b%1").arg(i), QString()});
  ClassroomClient(teacher_).publishBook(QStringLiteral("理科"), rows);

  // Pool, quiz and browser are built once and live through the stop and the restart, so the
  // learner's session has to survive in them.
  ConnectionPool pool(learner_, 2);
  WebQuiz quiz(pool);
  WebBrowser browser(quiz);
  browser.get(QStringLiteral("/name"), {{QStringLiteral("book"), QStringLiteral("理科")}});
  browser.postAndFollow(QStringLiteral("/start"),
                        {{QStringLiteral("book"), QStringLiteral("理科")},
                         {QStringLiteral("name"), QStringLiteral("太郎")}});
  browser.postAndFollow(QStringLiteral("/answer"),
                        {{QStringLiteral("place"), QStringLiteral("1")},
                         {QStringLiteral("choice"), QStringLiteral("1")}});
  browser.postAndFollow(QStringLiteral("/next"), {});
  ASSERT_TRUE(browser.html().contains(QStringLiteral("2 / 3")));

  TestCluster::stop(QStringLiteral("immediate"));
  // Page, answer, page: the middle round posts an answer that cannot be recorded, and the last one
  // checks that the page afterwards is still the same notice.
  for (const bool answering : {false, true, false}) {
    QElapsedTimer timer;
    timer.start();
    const WebResponse response =
        answering ? browser.post(QStringLiteral("/answer"),
                                 {{QStringLiteral("place"), QStringLiteral("2")},
                                  {QStringLiteral("choice"), QStringLiteral("1")}})
                  : browser.get(QStringLiteral("/quiz"));
    // The timer starts anew each round, so every single request has to give up within five
    // seconds, not just the first.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(response.status, 503);
    EXPECT_TRUE(browser.html().contains(QStringLiteral("教室のサーバーにつながりません")));
  }

  TestCluster::start();
  // No new /start is posted. Still seeing 2 / 3 shows that the answer refused during the stop did
  // not move the quiz on.
  browser.get(QStringLiteral("/quiz"));
  EXPECT_TRUE(browser.html().contains(QStringLiteral("2 / 3"))) << browser.html().toStdString();
  browser.postAndFollow(QStringLiteral("/answer"),
                        {{QStringLiteral("place"), QStringLiteral("2")},
                         {QStringLiteral("choice"), QStringLiteral("1")}});
  // Any of the three result texts will do: what matters is that the answer is judged, not whether
  // choice 1 happens to be right.
  EXPECT_TRUE(browser.html().contains(QStringLiteral("正解は")) ||
              browser.html().contains(QStringLiteral("正解で～す。")) ||
              browser.html().contains(QStringLiteral("残念！")));
  const QList<AnswerRow> answers = ClassroomClient(teacher_).answers(QStringLiteral("理科"));
  // Place 2 was posted twice, once during the stop and once after it, yet only one record may
  // exist beside that of place 1. The ASSERT also guards the index below.
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers[1].place, 2);
}
