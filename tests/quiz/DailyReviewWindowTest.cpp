// 今日の復習 through the real windows: offered when the learner logs in with
// questions of the book due, asked in the quiz window with feedback and
// explanation, its answers kept as a review's with no result row.
#include <sqlite3.h>

#include <QFile>

#include "AnswerTable.h"
#include "DailyReview.h"
#include "QuizFixture.h"
#include "ResultStore.h"
#include "TSession.h"

namespace {

const QString kReviewedBook = QStringLiteral("理科");
const QString kReviewedBookFile = QStringLiteral("理科.kqb");
const QList<TestQuestion> kQuestions = sampleQuestions(3);

// Answers of Kanswer.DB marked as a review's.
int reviewAnswers(const QString& path) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data WHERE Kind = 1", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return count;
}

class DailyReviewWindow : public QuizFixture {
 protected:
  // The book of three questions, which 山田 took thirty days ago answering
  // the third wrongly: all three are due, the third first.
  void SetUp() override {
    useBook(kReviewedBookFile, kQuestions);
    learner = folder.addUser(QStringLiteral("山田"));
    FinishedQuiz quiz{learner, kReviewedBook, 66.7, QDateTime::currentDateTime().addDays(-30), {}};
    for (qint64 id = 1; id <= 3; ++id)
      quiz.answers.append({id, id, QString(), QString(), QString(), QString(),
                           id == 3 ? AnswerKind::FirstWrong : AnswerKind::Right, 1, 1.0});
    TSession session;
    ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), quiz));
  }
  QString answers() const { return folder.path(AnswerTable::kFileName); }

  qint64 learner = 0;
};

TEST_F(DailyReviewWindow, TakenAtLoginItAsksTheDueQuestionsAndKeepsAReviewWithoutAResult) {
  dialogs.answerMessage(BoxButton::Yes);
  QStringList asked, places;
  Feedback first;
  bool closedByItself = false;
  login(QStringLiteral("山田"), [&](TFormQ& q) {
    EXPECT_EQ(q.windowTitle(), QStringLiteral("今日の復習:理科"));
    for (int i = 0; i < 3; ++i) {
      asked << text("LabelQ");
      places << text("LabelProgress");
      const Feedback feedback = i == 0 ? answerWrong() : answerRight();
      if (i == 0) first = feedback;
    }
    closedByItself = !q.isVisible();
  });
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(asked,
            (QStringList{kQuestions[2].question, kQuestions[0].question, kQuestions[1].question}));
  EXPECT_EQ(places, (QStringList{QStringLiteral("1 / 3"), QStringLiteral("2 / 3"),
                                 QStringLiteral("3 / 3")}));
  EXPECT_EQ(first.verdict, QStringLiteral("残念！"));
  EXPECT_TRUE(first.explanationShown);
  EXPECT_EQ(first.explanation, kQuestions[2].explanation);

  const QList<MessageRequest> messages = dialogs.messages();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[0].text, DailyReview::offerText(3));
  EXPECT_EQ(messages[0].buttons, (QList<BoxButton>{BoxButton::Yes, BoxButton::No}));
  EXPECT_EQ(messages[1].text, DailyReview::endText(QStringLiteral("66.7")));

  EXPECT_EQ(results().size(), 1) << "the review stored a result";
  EXPECT_EQ(reviewAnswers(answers()), 3);

  // Reviewed today, nothing is due: the next login goes straight to the quiz.
  dialogs.clear();
  login(QStringLiteral("山田"), [&](TFormQ& q) {
    EXPECT_EQ(q.windowTitle(), kReviewedBook);
    EXPECT_EQ(text("LabelQ"), kQuestions[0].question);
  });
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(DailyReviewWindow, DeclinedOrTurnedOffTheQuizStartsAsEver) {
  const struct {
    const char* what;
    int limit;  // [Quiz] DailyReview
    bool offered;
  } cases[] = {{"turned off", 0, false}, {"declined", 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ctx.settings().setDailyReviewLimit(c.limit);
    dialogs.clear();
    if (c.offered) dialogs.answerMessage(BoxButton::No);
    // Closed before its end, the quiz stores nothing: the questions stay due
    // for the next case.
    login(QStringLiteral("山田"), [&](TFormQ& q) {
      EXPECT_EQ(q.windowTitle(), kReviewedBook);
      EXPECT_EQ(text("LabelProgress"), QStringLiteral("1 / 3"));
      EXPECT_EQ(text("LabelQ"), kQuestions[0].question);
    });
    EXPECT_EQ(dialogs.messages().size(), c.offered ? 1 : 0);
    EXPECT_EQ(results().size(), 1);
    EXPECT_EQ(reviewAnswers(answers()), 0);
  }
}

TEST_F(DailyReviewWindow, TheSettingLimitsHowManyAreAsked) {
  ctx.settings().setDailyReviewLimit(1);
  dialogs.answerMessage(BoxButton::Yes);
  login(QStringLiteral("山田"), [&](TFormQ&) {
    EXPECT_EQ(text("LabelProgress"), QStringLiteral("1 / 1"));
    EXPECT_EQ(text("LabelQ"), kQuestions[2].question);
    answerRight();
  });
  ASSERT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(dialogs.messages()[0].text, DailyReview::offerText(1));
  EXPECT_EQ(dialogs.messages()[1].text, DailyReview::endText(QStringLiteral("100")));
  EXPECT_EQ(reviewAnswers(answers()), 1);
}

}  // namespace
