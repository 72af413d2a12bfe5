// 今日の復習 in a browser on a real classroom server: offered after the name
// when the learner's past answers make questions of the book due, answered
// with the server's verdicts and explanations, its answers kept as a
// review's with no result anywhere, and the quiz after it as ever.
#include <gtest/gtest.h>

#include "PgConnection.h"
#include "TestCookie.h"
#include "WebQuizFixture.h"

using namespace Classroom;

namespace {

const QString kBook = QStringLiteral("理科");
const QString kOffer = QStringLiteral(
    "<p>これまでの解答から、今日復習すると良い問題が 3 問あります。</p>\n"
    "<p>先に「今日の復習」をしますか？ (「いいえ」で問題集を始めます。"
    "復習の結果は成績に入りません)</p>");

class WebDailyReview : public WebQuizTest {
 protected:
  // 山田 answered the book's three questions a month ago, the third wrongly:
  // all three are due today, the third first. 佐藤 never answered it.
  void SetUp() override {
    WebQuizTest::SetUp();
    rows = uniqueBook(3);
    publish(kBook, rows);
    ClassroomClient learner(learner_);
    const qint64 user = learner.registerUser(QStringLiteral("山田"));
    learner.registerUser(QStringLiteral("佐藤"));
    PgConnection admin(admin_);
    for (qint64 question = 1; question <= 3; ++question)
      keepPastAnswer(admin, user, kBook, question, QDateTime::currentDateTime().addDays(-30),
                     question != 3);
  }

  qint64 count(const char* sql) { return PgConnection(admin_).exec(sql).toInt(0, 0); }
  qint64 reviewAnswers() {
    return count(
        "SELECT count(*) FROM korubera.answers a JOIN korubera.quizzes z USING (quiz_id)"
        " WHERE z.kind = 1");
  }
  qint64 results() { return count("SELECT count(*) FROM korubera.results"); }

  // Answers the question on the page, rightly or not; leaves the browser on
  // its verdict.
  void answer(WebBrowser& browser, int place, const BookRow& row, bool right) {
    const int button = buttonOf(browser.html(), row.correct);
    ASSERT_GE(button, 1) << browser.html().toStdString();
    browser.postAndFollow(
        QStringLiteral("/answer"),
        {{QStringLiteral("place"), QString::number(place)},
         {QStringLiteral("choice"), QString::number(right ? button : button % 3 + 1)}});
  }

  QList<BookRow> rows;
};

TEST_F(WebDailyReview, TakenItAsksTheDueQuestionsStoresNoResultAndTheQuizFollows) {
  // The teacher sees the month-old answers, and will see no more of the review.
  const qsizetype past = recorded(kBook).size();
  WebBrowser browser(*quiz_);
  login(browser, kBook, QStringLiteral("山田"));
  const QString offer = browser.html();
  EXPECT_TRUE(offer.contains(QStringLiteral("<title>今日の復習:理科</title>")))
      << offer.toStdString();
  EXPECT_TRUE(offer.contains(kOffer)) << offer.toStdString();
  EXPECT_TRUE(offer.contains(QStringLiteral("action=\"/review\"")));
  EXPECT_TRUE(offer.contains(QStringLiteral("value=\"1\" autofocus>はい</button>")));
  EXPECT_TRUE(offer.contains(QStringLiteral("value=\"0\">いいえ</button>")));
  // No question is shown, nor anything of one, before the offer is answered.
  for (const BookRow& row : rows) {
    EXPECT_FALSE(offer.contains(row.question));
    EXPECT_FALSE(offer.contains(row.correct));
  }
  // A reload shows the offer again.
  browser.get(QStringLiteral("/quiz"));
  EXPECT_EQ(browser.html(), offer);

  browser.postAndFollow(QStringLiteral("/review"), {{QStringLiteral("take"), QStringLiteral("1")}});
  // The due questions, the wrongly answered first, each with the server's
  // verdict and its explanation.
  const QList<int> order = {2, 0, 1};
  for (int place = 1; place <= 3; ++place) {
    SCOPED_TRACE(place);
    const BookRow& row = rows[order[place - 1]];
    const QString question = browser.html();
    EXPECT_TRUE(question.contains(QStringLiteral("<title>今日の復習:理科</title>")));
    EXPECT_TRUE(question.contains(QStringLiteral("%1 / 3").arg(place)));
    EXPECT_TRUE(question.contains(row.question)) << question.toStdString();
    EXPECT_FALSE(question.contains(row.explanation));
    answer(browser, place, row, place != 1);
    const QString verdict = browser.html();
    EXPECT_TRUE(
        verdict.contains(place == 1 ? QStringLiteral("残念！") : QStringLiteral("正解で～す。")))
        << verdict.toStdString();
    EXPECT_TRUE(verdict.contains(row.explanation));
    browser.postAndFollow(QStringLiteral("/next"), {});
  }

  const QString end = browser.html();
  EXPECT_TRUE(end.contains(
      QStringLiteral("<p>今日の復習は終わりです。</p>\n<p>この復習の正解率は 66.7% でした。"
                     "(復習の結果は成績に入りません)</p>")))
      << end.toStdString();
  EXPECT_TRUE(end.contains(QStringLiteral("間違えた問題: 1 問")));
  EXPECT_TRUE(end.contains(rows[2].correct));
  EXPECT_TRUE(end.contains(QStringLiteral("問題集を始める")));
  // Kept as a review's, seen in no teacher's view, and no result anywhere,
  // however often the end is shown.
  browser.get(QStringLiteral("/quiz"));
  EXPECT_EQ(browser.html(), end);
  EXPECT_EQ(reviewAnswers(), 3);
  EXPECT_EQ(results(), 0);
  EXPECT_EQ(recorded(kBook).size(), past);

  // The quiz follows, the whole book in its order, stored as ever.
  browser.postAndFollow(QStringLiteral("/next"), {});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("<title>理科</title>")));
  for (int place = 1; place <= 3; ++place) {
    EXPECT_TRUE(browser.html().contains(QStringLiteral("%1 / 3").arg(place)));
    answer(browser, place, rows[place - 1], true);
    browser.postAndFollow(QStringLiteral("/next"), {});
  }
  EXPECT_TRUE(browser.html().contains(QStringLiteral("あなたの正解率は 100% でした。")))
      << browser.html().toStdString();
  const QList<ResultRow> stored = ClassroomClient(teacher_).results(kBook, ResultOrder::ByRate);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_DOUBLE_EQ(stored[0].rate, 100);
  EXPECT_EQ(recorded(kBook).size(), past + 3);
  EXPECT_EQ(reviewAnswers(), 3);

  // Answered today, nothing is due any more: the next login goes straight
  // to the quiz.
  WebBrowser again(*quiz_, QStringLiteral("192.0.2.2"));
  login(again, kBook, QStringLiteral("山田"));
  EXPECT_TRUE(again.html().contains(QStringLiteral("1 / 3"))) << again.html().toStdString();
}

// Who is offered 今日の復習, and what "いいえ" does: the quiz, with the
// review's questions left unanswered.
TEST_F(WebDailyReview, OfferedOnlyWhenQuestionsAreDueAndDeclinedTheQuizStarts) {
  WebQuiz::Options off;
  off.dailyReview = 0;
  WebQuiz reviewOff(*pool_, off);
  struct Case {
    const char* what;
    WebQuiz* service;
    QString name;
    bool offered;
  };
  const QList<Case> cases = {
      {"questions due", quiz_.get(), QStringLiteral("山田"), true},
      {"nothing ever answered", quiz_.get(), QStringLiteral("佐藤"), false},
      {"a new name", quiz_.get(), QStringLiteral("鈴木"), false},
      {"the setting at 0", &reviewOff, QStringLiteral("山田"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WebBrowser browser(*c.service);
    login(browser, kBook, c.name);
    EXPECT_EQ(browser.html().contains(QStringLiteral("今日の復習")), c.offered)
        << browser.html().toStdString();
    if (c.offered)
      browser.postAndFollow(QStringLiteral("/review"),
                            {{QStringLiteral("take"), QStringLiteral("0")}});
    EXPECT_TRUE(browser.html().contains(QStringLiteral("<title>理科</title>")));
    EXPECT_TRUE(browser.html().contains(QStringLiteral("1 / 3")));
    EXPECT_TRUE(browser.html().contains(rows[0].question)) << browser.html().toStdString();
  }
  EXPECT_EQ(reviewAnswers(), 0);
  EXPECT_EQ(results(), 0);
}

// The offer's form is a POST like the others: refused without the page's
// token, refused with another answer than yes or no, and once answered, a
// second click or an old tab changes nothing.
TEST_F(WebDailyReview, TheOffersFormIsCheckedAndAnsweredOnce) {
  WebBrowser browser(*quiz_);
  login(browser, kBook, QStringLiteral("山田"));
  const QString offer = browser.html();
  struct Case {
    const char* what;
    QString take;
    bool withCsrf;
    int status;
    QString shown;
  };
  const QList<Case> cases = {
      {"no CSRF token", QStringLiteral("1"), false, 403,
       QStringLiteral("このページの期限が切れました。")},
      {"neither yes nor no", QStringLiteral("2"), true, 400,
       QStringLiteral("リクエストが正しくありません。")},
      {"no answer", QString(), true, 400, QStringLiteral("リクエストが正しくありません。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WebRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/review");
    if (!c.take.isNull()) request.fields.append({QStringLiteral("take"), c.take});
    if (c.withCsrf)
      request.fields.append({QStringLiteral("csrf"), QString::fromLatin1(browser.csrf())});
    request.sessionCookie = browser.cookie();
    const WebResponse response = quiz_->handle(request);
    EXPECT_EQ(response.status, c.status);
    EXPECT_TRUE(QString::fromUtf8(response.body).contains(c.shown));
    // The offer still stands.
    browser.get(QStringLiteral("/quiz"));
    EXPECT_EQ(browser.html(), offer);
  }

  // "はい" twice and then "いいえ" from an old tab: the review, once.
  browser.post(QStringLiteral("/review"), {{QStringLiteral("take"), QStringLiteral("1")}});
  browser.post(QStringLiteral("/review"), {{QStringLiteral("take"), QStringLiteral("1")}});
  browser.postAndFollow(QStringLiteral("/review"), {{QStringLiteral("take"), QStringLiteral("0")}});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("<title>今日の復習:理科</title>")));
  EXPECT_TRUE(browser.html().contains(QStringLiteral("1 / 3")));
  EXPECT_TRUE(browser.html().contains(rows[2].question)) << browser.html().toStdString();
  EXPECT_EQ(count("SELECT count(*) FROM korubera.quizzes"
                  " WHERE kind = 0 AND started_at > now() - interval '1 hour'"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM korubera.quizzes WHERE kind = 1"), 1);
}

// As on the desktop, a closed test's review comes first at the login, then
// the offer.
TEST_F(WebDailyReview, AClosedTestsReviewComesBeforeTheOffer) {
  const QString test = QStringLiteral("算数");
  publish(test, uniqueBook(1));
  ClassroomClient teacher(teacher_);
  ASSERT_TRUE(teacher.openTest(test));
  WebBrowser browser(*quiz_);
  login(browser, test, QStringLiteral("山田"));
  browser.postAndFollow(QStringLiteral("/answer"),
                        {{QStringLiteral("place"), QStringLiteral("1")},
                         {QStringLiteral("choice"), QStringLiteral("1")}});
  browser.postAndFollow(QStringLiteral("/next"), {});
  ASSERT_EQ(TestCookie::decode(browser.testsCookie()).size(), 1) << browser.html().toStdString();
  teacher.closeTest(test);

  login(browser, kBook, QStringLiteral("山田"));
  EXPECT_TRUE(browser.html().contains(QStringLiteral("<title>テストの見直し:算数</title>")))
      << browser.html().toStdString();
  browser.postAndFollow(QStringLiteral("/next"), {});
  EXPECT_TRUE(browser.html().contains(kOffer)) << browser.html().toStdString();
  browser.postAndFollow(QStringLiteral("/review"), {{QStringLiteral("take"), QStringLiteral("1")}});
  EXPECT_TRUE(browser.html().contains(rows[2].question)) << browser.html().toStdString();
}

}  // namespace
