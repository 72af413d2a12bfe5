// The classroom server goes away while a learner takes a quiz: the program
// says so and stays usable, the answers recorded stay recorded, and a result
// whose finish was lost is finished at the next chance, never twice.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ClassroomFixture.h"
#include "ClassroomSession.h"
#include "ModalDriver.h"
#include "PgConnection.h"
#include "QuizModel.h"
#include "Rate.h"
#include "ServerError.h"

namespace {

class ClassroomRestart : public ClassroomTest {
 protected:
  void TearDown() override {
    TestCluster::start();  // whatever happened, for the next test
    ClassroomTest::TearDown();
  }

  // A quiz on the published book 本 answered to the end through a session of
  // its own, as the quiz window runs it, ready to be finished.
  void answerQuiz(ClassroomSession& session, AppContext& ctx, QuizModel& quiz,
                  const QString& name) {
    ctx.book().setPublished(QStringLiteral("本"));
    ctx.setCurrentUserId(session.userIdFor(name));
    quiz.start(session.startQuiz());
    while (quiz.showNext()) quiz.answer(1);
  }

  static bool tellsServerIsAway(const QString& text) {
    return text.contains(serverCauseText(ServerCause::ConnectionLost)) ||
           text.contains(serverCauseText(ServerCause::Unreachable));
  }
};

TEST_F(ClassroomRestart, ServerStoppedMidQuizIsToldAndTheQuizGoesOnOnceItIsBack) {
  publish(QStringLiteral("本"), 3);
  setServer(QStringLiteral("Connection"), learner_);
  startProgram();
  chooseBook(QStringLiteral("本"));

  QStringList whileAway;
  login(QStringLiteral("太郎"), [&](QWidget* formQ) {
    EXPECT_TRUE(pressAnswerKey(formQ, rightButton(1)).shown);
    TestCluster::stop(QStringLiteral("immediate"));
    pressAnswerKey(formQ, 2, false);  // no feedback: the answer did not get through
    pressAnswerKey(formQ, 2, false);  // nor again while the server is still away
    whileAway = dialogs.messageTexts();
    EXPECT_TRUE(formQ->isVisible());
    EXPECT_EQ(formQ->findChild<QLabel*>(QStringLiteral("LabelProgress"))->text(),
              QStringLiteral("2 / 3"));
    EXPECT_EQ(formQ->findChild<QLineEdit*>(QStringLiteral("EditCor"))->text(), QStringLiteral("1"));
    EXPECT_EQ(formQ->findChild<QLineEdit*>(QStringLiteral("EditMis"))->text(), QStringLiteral("0"));
    dialogs.clear();

    TestCluster::start();
    EXPECT_TRUE(pressAnswerKey(formQ, 2).shown);
    EXPECT_TRUE(pressAnswerKey(formQ, 3).shown);
  });

  ASSERT_EQ(whileAway.size(), 2);
  for (const QString& text : whileAway) EXPECT_TRUE(tellsServerIsAway(text)) << text.toStdString();
  EXPECT_EQ(count("SELECT count(*) FROM korubera.answers"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results"), 1);
  PgConnection admin(admin_);
  const double rate = admin.exec("SELECT rate FROM korubera.results").toDouble(0, 0);
  EXPECT_EQ(dialogs.messageTexts(),
            QStringList{QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は %1% でした。")
                            .arg(rateText(rate))});
  // The program is usable: another quiz starts from the first question.
  QString progress;
  login(QStringLiteral("太郎"), [&](QWidget* formQ) {
    progress = formQ->findChild<QLabel*>(QStringLiteral("LabelProgress"))->text();
  });
  EXPECT_EQ(progress, QStringLiteral("1 / 3"));
}

TEST_F(ClassroomRestart, ALoginWhileTheServerIsAwayIsToldWithinSecondsAndOpensNoQuiz) {
  publish(QStringLiteral("本"), 1);
  setServer(QStringLiteral("Connection"), learner_);
  startProgram();
  chooseBook(QStringLiteral("本"));
  TestCluster::stop(QStringLiteral("immediate"));
  dialogs.answerInput(QStringLiteral("四郎"));
  QElapsedTimer timer;
  timer.start();
  QTest::mouseClick(mainButton("ButtonStart"), Qt::LeftButton);
  EXPECT_LT(timer.elapsed(), 1000 * (PgConnection::kDefaultConnectSeconds + 2));
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(tellsServerIsAway(dialogs.messages()[0].text))
      << dialogs.messages()[0].text.toStdString();
  EXPECT_FALSE(program->windows->FormQ.isVisible());

  TestCluster::start();
  dialogs.clear();
  dialogs.answerInput(QStringLiteral("四郎"));
  QString progress;
  ModalDriver::whenShown(QStringLiteral("FormQ"), [&](QWidget* formQ) {
    progress = formQ->findChild<QLabel*>(QStringLiteral("LabelProgress"))->text();
    qobject_cast<QDialog*>(formQ)->reject();
  });
  QTest::mouseClick(mainButton("ButtonStart"), Qt::LeftButton);
  EXPECT_EQ(progress, QStringLiteral("1 / 1"));
  EXPECT_EQ(count("SELECT count(*) FROM korubera.users"), 1);
}

TEST_F(ClassroomRestart, ALostFinishIsKeptAndFinishedAtTheNextStartOnce) {
  publish(QStringLiteral("本"), 2);
  setServer(QStringLiteral("Connection"), learner_);
  {
    AppContext ctx(folder.exeFolder(), folder.settingsFile(), dialogs);
    ClassroomSession session(ctx, learner_);
    QuizModel quiz;
    answerQuiz(session, ctx, quiz, QStringLiteral("次郎"));

    TestCluster::stop(QStringLiteral("immediate"));
    const TFormQ::StoredElsewhere stored = session.finishQuiz(quiz);
    EXPECT_TRUE(tellsServerIsAway(stored.trouble)) << stored.trouble.toStdString();
    EXPECT_TRUE(stored.trouble.contains(QStringLiteral("預かりました")));
    EXPECT_EQ(stored.rate, quiz.rate());
    EXPECT_EQ(session.pending().load().size(), 1);
  }  // the program ends
  TestCluster::start();
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results"), 0);

  startProgram();  // the next start finishes it
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results"), 1);
  EXPECT_TRUE(program->classroom->pending().load().isEmpty());
  EXPECT_TRUE(dialogs.messages().isEmpty());
  program.reset();
  startProgram();
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results"), 1);
  EXPECT_EQ(folder.rowCount(QStringLiteral("Krecord.DB")), 0);
}

TEST_F(ClassroomRestart, ALostFinishIsFinishedBeforeTheNextQuizIs) {
  publish(QStringLiteral("本"), 2);
  AppContext ctx(folder.exeFolder(), folder.settingsFile(), dialogs);
  ClassroomSession session(ctx, learner_);
  QuizModel first;
  answerQuiz(session, ctx, first, QStringLiteral("三郎"));
  TestCluster::stop(QStringLiteral("immediate"));
  EXPECT_FALSE(session.finishQuiz(first).trouble.isEmpty());
  TestCluster::start();

  QuizModel second;
  answerQuiz(session, ctx, second, QStringLiteral("三郎"));
  const TFormQ::StoredElsewhere stored = session.finishQuiz(second);
  EXPECT_TRUE(stored.trouble.isEmpty()) << stored.trouble.toStdString();
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results"), 2);
  EXPECT_TRUE(session.pending().load().isEmpty());
  EXPECT_FALSE(session.finishPending());
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results"), 2);
}

}  // namespace
