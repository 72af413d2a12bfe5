// 今日の復習 in classroom mode, through the real windows: offered at the
// login when the server finds questions due for the learner, asked in the
// quiz window with the server's verdicts, its answers kept on the server as
// a review's, with no result anywhere.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include "AnswerTable.h"
#include "ClassroomFixture.h"
#include "DailyReview.h"
#include "PgConnection.h"

namespace {

const QString kReviewedBook = QStringLiteral("理科");

class DailyReviewServerWindow : public ClassroomTest {
 protected:
  // The book of three questions, which 山田 answered a month ago, the third
  // wrongly: all three are due, the third first.
  void SetUp() override {
    ClassroomTest::SetUp();
    rows = publish(kReviewedBook, 3);
    const qint64 user = ClassroomClient(learner_).registerUser(QStringLiteral("山田"));
    PgConnection admin(admin_);
    for (qint64 question = 1; question <= 3; ++question)
      keepPastAnswer(admin, user, kReviewedBook, question,
                     QDateTime::currentDateTime().addDays(-30), question != 3);
    setServer(QStringLiteral("Connection"), learner_);
    startProgram();
    chooseBook(kReviewedBook);
  }

  QString text(QWidget* formQ, const char* label) const {
    return formQ->findChild<QLabel*>(QString::fromLatin1(label))->text();
  }

  QList<Classroom::BookRow> rows;
};

TEST_F(DailyReviewServerWindow, DeclinedTheQuizStartsAndTakenItKeepsAReviewOnTheServer) {
  // Declined: the quiz, as ever (closed before its end, it stores nothing).
  dialogs.answerMessage(BoxButton::No);
  login(QStringLiteral("山田"), [&](QWidget* formQ) {
    EXPECT_EQ(formQ->windowTitle(), kReviewedBook);
    EXPECT_EQ(text(formQ, "LabelProgress"), QStringLiteral("1 / 3"));
  });
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages()[0].text, DailyReview::offerText(3));

  // Taken: the due questions, the wrongly answered first, judged by the server.
  dialogs.clear();
  dialogs.answerMessage(BoxButton::Yes);
  QStringList asked, places, verdicts;
  bool closedByItself = false;
  login(QStringLiteral("山田"), [&](QWidget* formQ) {
    EXPECT_EQ(formQ->windowTitle(), QStringLiteral("今日の復習:理科"));
    for (int place = 1; place <= 3; ++place) {
      asked << text(formQ, "LabelQ");
      places << text(formQ, "LabelProgress");
      const int right = rightButton(place);
      verdicts << pressAnswerKey(formQ, place == 1 ? right % 3 + 1 : right).verdict;
    }
    closedByItself = !formQ->isVisible();
  });
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(asked, (QStringList{rows[2].question, rows[0].question, rows[1].question}));
  EXPECT_EQ(places, (QStringList{QStringLiteral("1 / 3"), QStringLiteral("2 / 3"),
                                 QStringLiteral("3 / 3")}));
  EXPECT_EQ(verdicts, (QStringList{QStringLiteral("残念！"), QStringLiteral("正解で～す。"),
                                   QStringLiteral("正解で～す。")}));
  ASSERT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(dialogs.messages()[0].text, DailyReview::offerText(3));
  EXPECT_EQ(dialogs.messages()[1].text, DailyReview::endText(QStringLiteral("66.7")));

  // Kept on the server as a review's; no result there nor in the data folder.
  EXPECT_EQ(count("SELECT count(*) FROM korubera.answers a JOIN korubera.quizzes z"
                  " USING (quiz_id) WHERE z.kind = 1"),
            3);
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results"), 0);
  EXPECT_FALSE(QFile::exists(folder.path(AnswerTable::kFileName)));

  // Reviewed today, nothing is due: the next login goes straight to the quiz.
  dialogs.clear();
  login(QStringLiteral("山田"),
        [&](QWidget* formQ) { EXPECT_EQ(formQ->windowTitle(), kReviewedBook); });
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

}  // namespace
