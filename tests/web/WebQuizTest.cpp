// The learner's quiz in a browser, driven through WebQuiz without HTTP on a
// real classroom server: the pages, what they record, and what they never
// show or record.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <thread>

#include "ClassroomClient.h"
#include "ConnectionPool.h"
#include "Html.h"
#include "LiveClassHelpers.h"
#include "LiveClassListener.h"
#include "PgConnection.h"
#include "TestCluster.h"
#include "TestCookie.h"
#include "WebBrowser.h"
#include "WebQuiz.h"
#include "WebQuizFixture.h"

using namespace Classroom;

TEST_F(WebQuizTest, WholeQuizWithReviewAndPracticeNeverShowsAnAnswerBeforeItIsRecorded) {
  const QList<BookRow> rows = uniqueBook(3);
  publish(QStringLiteral("理科"), rows);
  WebBrowser browser(*quiz_);

  const WebResponse first = browser.get(QStringLiteral("/"));
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(browser.html().contains(QStringLiteral("lang=\"ja\"")));
  EXPECT_TRUE(browser.html().contains(
      QStringLiteral("<a href=\"/name?book=%E7%90%86%E7%A7%91\">理科</a> <span>(3 問)</span>")))
      << browser.html().toStdString();
  EXPECT_EQ(first.header("Content-Security-Policy").contains("frame-ancestors 'none'"), true);
  EXPECT_FALSE(first.header("Content-Security-Policy").contains("unsafe-inline"));
  EXPECT_EQ(first.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(first.header("Referrer-Policy"), "no-referrer");

  browser.get(QStringLiteral("/name"), {{QStringLiteral("book"), QStringLiteral("理科")}});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("あなたの名前は？")));
  const WebResponse started =
      browser.post(QStringLiteral("/start"), {{QStringLiteral("book"), QStringLiteral("理科")},
                                              {QStringLiteral("name"), QStringLiteral("太郎")}});
  ASSERT_EQ(started.status, 303);
  browser.follow(started);

  // Right, wrong, right.
  for (int i = 0; i < 3; ++i) {
    const QString page = browser.html();
    EXPECT_TRUE(page.contains(QStringLiteral("%1 / 3").arg(i + 1))) << page.toStdString();
    EXPECT_TRUE(page.contains(rows[i].question));
    // The right answer is one button among three, marked by nothing: the
    // buttons differ only in their text and number, and no explanation or
    // later question is on the page.
    const QStringList texts = buttonTexts(page);
    ASSERT_EQ(texts.size(), 3) << page.toStdString();
    EXPECT_EQ(page.count(rows[i].correct), 1);
    for (const BookRow& row : rows) EXPECT_FALSE(page.contains(row.explanation));
    for (int later = i + 1; later < 3; ++later) EXPECT_FALSE(page.contains(rows[later].correct));

    const int right = buttonOf(page, rows[i].correct);
    ASSERT_GE(right, 1);
    const int clicked = i == 1 ? right % 3 + 1 : right;
    browser.postAndFollow(QStringLiteral("/answer"),
                          {{QStringLiteral("place"), QString::number(i + 1)},
                           {QStringLiteral("choice"), QString::number(clicked)}});
    const QString verdict = browser.html();
    EXPECT_TRUE(
        verdict.contains(i == 1 ? QStringLiteral("残念！") : QStringLiteral("正解で～す。")));
    EXPECT_TRUE(verdict.contains(i == 1 ? QStringLiteral("×") : QStringLiteral("○")));
    EXPECT_TRUE(verdict.contains(QStringLiteral("正解は")));
    EXPECT_TRUE(verdict.contains(rows[i].explanation));
    browser.postAndFollow(QStringLiteral("/next"), {});
  }

  const QString end = browser.html();
  EXPECT_TRUE(end.contains(QStringLiteral("終わりです。お疲れさま。")));
  EXPECT_TRUE(end.contains(QStringLiteral("あなたの正解率は 66.7% でした。"))) << end.toStdString();
  EXPECT_TRUE(end.contains(QStringLiteral("間違えた問題: 1 問")));
  EXPECT_TRUE(end.contains(rows[1].correct));
  EXPECT_TRUE(end.contains(QStringLiteral("間違えた問題をもう一度")));

  // The teacher sees the web quiz as any other.
  ClassroomClient teacher(teacher_);
  const QList<ResultRow> results = teacher.results(QStringLiteral("理科"), ResultOrder::ByRate);
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].userName, QStringLiteral("太郎"));
  EXPECT_DOUBLE_EQ(results[0].rate, 66.7);
  EXPECT_EQ(recorded(QStringLiteral("理科")).size(), 3);

  // The practice of the mistake stores nothing.
  browser.postAndFollow(QStringLiteral("/practice"), {});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("1 / 1")));
  EXPECT_TRUE(browser.html().contains(rows[1].question));
  const int right = buttonOf(browser.html(), rows[1].correct);
  browser.postAndFollow(QStringLiteral("/answer"),
                        {{QStringLiteral("place"), QStringLiteral("1")},
                         {QStringLiteral("choice"), QString::number(right)}});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("正解で～す。")));
  browser.postAndFollow(QStringLiteral("/next"), {});
  EXPECT_TRUE(browser.html().contains(
      QStringLiteral("この練習の正解率は 100% でした。(練習の結果は保存されません)")))
      << browser.html().toStdString();
  EXPECT_EQ(recorded(QStringLiteral("理科")).size(), 3);
  EXPECT_EQ(teacher.results(QStringLiteral("理科"), ResultOrder::ByRate).size(), 1);

  // The session ended with the quiz.
  EXPECT_EQ(browser.get(QStringLiteral("/quiz")).status, 303);
}

// A book given as a test: each answer is only said to be recorded, the end
// tells no rate, and no page holds a right answer or an explanation, nor
// offers the mistakes again, while the test is open.
TEST_F(WebQuizTest, ATestsPagesHoldNoRightAnswerOrExplanationWhileItIsOpen) {
  const QList<BookRow> rows = uniqueBook(3);
  publish(QStringLiteral("理科"), rows);
  ASSERT_TRUE(ClassroomClient(teacher_).openTest(QStringLiteral("理科")));
  WebBrowser browser(*quiz_);
  login(browser, QStringLiteral("理科"), QStringLiteral("花子"));

  QStringList pages;
  for (int i = 0; i < 3; ++i) {
    const QString question = browser.html();
    ASSERT_EQ(buttonTexts(question).size(), 3) << question.toStdString();
    // Right, wrong, right: no page after it may tell which.
    const int right = buttonOf(question, rows[i].correct);
    ASSERT_GE(right, 1);
    browser.postAndFollow(
        QStringLiteral("/answer"),
        {{QStringLiteral("place"), QString::number(i + 1)},
         {QStringLiteral("choice"), QString::number(i == 1 ? right % 3 + 1 : right)}});
    const QString feedback = browser.html();
    EXPECT_TRUE(feedback.contains(QStringLiteral("<h1>解答を記録しました。</h1>")))
        << feedback.toStdString();
    pages << feedback;
    browser.postAndFollow(QStringLiteral("/next"), {});
  }
  const QString end = browser.html();
  EXPECT_TRUE(end.contains(QStringLiteral("終わりです。お疲れさま。")));
  EXPECT_TRUE(end.contains(QStringLiteral("解答を記録しました。結果は先生が公開します。")))
      << end.toStdString();
  pages << end;
  // Asking for the practice of mistakes anyway gets the same end again.
  browser.postAndFollow(QStringLiteral("/practice"), {});
  pages << browser.html();
  browser.get(QStringLiteral("/quiz"));
  pages << browser.html();

  for (const QString& page : std::as_const(pages)) {
    for (const QString& told :
         {QStringLiteral("正解で～す。"), QStringLiteral("残念！"), QStringLiteral("○"),
          QStringLiteral("×"), QStringLiteral("正解は"), QStringLiteral("正解率"),
          QStringLiteral("でした"), QStringLiteral("間違えた問題"), QStringLiteral("QUESTION-")})
      EXPECT_FALSE(page.contains(told)) << told.toStdString() << " in " << page.toStdString();
    for (const BookRow& row : rows) {
      EXPECT_FALSE(page.contains(row.correct)) << page.toStdString();
      EXPECT_FALSE(page.contains(row.explanation)) << page.toStdString();
    }
  }
  // Recorded as answered, with the result stored.
  EXPECT_EQ(recorded(QStringLiteral("理科")).size(), 3);
  EXPECT_EQ(ClassroomClient(teacher_).results(QStringLiteral("理科"), ResultOrder::ByRate).size(),
            1);

  // The same name may take the test once: told so, not that the server is away.
  WebBrowser again(*quiz_);
  ASSERT_EQ(
      again.get(QStringLiteral("/name"), {{QStringLiteral("book"), QStringLiteral("理科")}}).status,
      200);
  const WebResponse refused =
      again.post(QStringLiteral("/start"), {{QStringLiteral("book"), QStringLiteral("理科")},
                                            {QStringLiteral("name"), QStringLiteral("花子")}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_TRUE(
      again.html().contains(QStringLiteral("この名前では、このテストをすでに受けています。")))
      << again.html().toStdString();
}

TEST_F(WebQuizTest, ReloadBackButtonDoubleClickAndTwoTabsRecordEachAnswerOnce) {
  const QList<BookRow> rows = uniqueBook(3);
  publish(QStringLiteral("国語"), rows);
  WebBrowser browser(*quiz_);
  login(browser, QStringLiteral("国語"), QStringLiteral("花子"));
  const QString question1 = browser.html();

  // A double click: the same answer sent twice; the second one clicks another
  // button. One answer is recorded, the first.
  const QList<std::pair<QString, QString>> first = {
      {QStringLiteral("place"), QStringLiteral("1")},
      {QStringLiteral("choice"), QStringLiteral("1")}};
  EXPECT_EQ(browser.post(QStringLiteral("/answer"), first).status, 303);
  EXPECT_EQ(browser
                .post(QStringLiteral("/answer"), {{QStringLiteral("place"), QStringLiteral("1")},
                                                  {QStringLiteral("choice"), QStringLiteral("2")}})
                .status,
            303);
  // A reload of the verdict shows the verdict again and records nothing.
  browser.get(QStringLiteral("/quiz"));
  browser.get(QStringLiteral("/quiz"));
  EXPECT_TRUE(browser.html().contains(QStringLiteral("正解は")));
  QList<AnswerRow> answers = recorded(QStringLiteral("国語"));
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0].chosenPos, 1);

  // "Next" clicked twice moves on once.
  browser.post(QStringLiteral("/next"), {});
  browser.postAndFollow(QStringLiteral("/next"), {});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("2 / 3"))) << browser.html().toStdString();

  // The back button's form of question 1, sent again while question 2 is
  // shown, records nothing and shows question 2.
  browser.postAndFollow(QStringLiteral("/answer"), first);
  EXPECT_TRUE(browser.html().contains(QStringLiteral("2 / 3")));
  EXPECT_TRUE(browser.html().contains(rows[1].question));
  EXPECT_EQ(recorded(QStringLiteral("国語")).size(), 1);

  // The same answer from two tabs at once: one is recorded.
  std::vector<std::thread> tabs;
  for (const QString& choice : {QStringLiteral("1"), QStringLiteral("3")})
    tabs.emplace_back([&, choice] {
      WebRequest request;
      request.method = "POST";
      request.path = QStringLiteral("/answer");
      request.sessionCookie = browser.cookie();
      request.fields = {{QStringLiteral("place"), QStringLiteral("2")},
                        {QStringLiteral("choice"), choice},
                        {QStringLiteral("csrf"), QString::fromLatin1(browser.csrf())}};
      EXPECT_EQ(quiz_->handle(request).status, 303);
    });
  for (std::thread& tab : tabs) tab.join();
  answers = recorded(QStringLiteral("国語"));
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers[1].place, 2);

  // Nothing was skipped: the next question is the third.
  browser.postAndFollow(QStringLiteral("/next"), {});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("3 / 3")));
  EXPECT_TRUE(question1.contains(QStringLiteral("1 / 3")));
}

TEST_F(WebQuizTest, HostileTextsAreShownAsText) {
  const QString hostile = QStringLiteral("<script>alert(1)</script>");
  const QString book = QStringLiteral("<b>\"本\"&'x'</b>");
  QList<BookRow> rows = uniqueBook(1);
  rows[0].question = QStringLiteral("<img src=x onerror=alert(1)>");
  rows[0].mistake1 = QStringLiteral("\"><script>alert(2)</script>");
  publish(book, rows);

  WebBrowser browser(*quiz_);
  browser.get(QStringLiteral("/"));
  EXPECT_TRUE(browser.html().contains(Html::escape(book)));
  login(browser, book, hostile);
  const QString page = browser.html();
  // The name as stored: cut to the user table's 20 bytes.
  EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/sc さん")))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
  EXPECT_TRUE(page.contains(QStringLiteral("&quot;&gt;&lt;script&gt;alert(2)")));
  EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;&quot;本&quot;&amp;&#39;x&#39;&lt;/b&gt;")));
  for (const QString& raw :
       {QStringLiteral("<script>alert"), QStringLiteral("<img"), QStringLiteral("<b>\"本")})
    EXPECT_FALSE(page.contains(raw)) << raw.toStdString();
  EXPECT_EQ(ClassroomClient(teacher_).userNames(), QStringList{hostile.left(20)});
}

TEST_F(WebQuizTest, BadRequestsGetAJapanesePageAndA4xxCode) {
  publish(QStringLiteral("数学"), uniqueBook(2));
  const QString tooLong(WebQuiz::kMaxFieldChars + 1, QLatin1Char('x'));
  struct Case {
    const char* what;
    QByteArray method;
    QString path;
    QList<std::pair<QString, QString>> fields;
    bool withCsrf;
    int status;
    QString shown;
  };
  const QList<Case> cases = {
      {"unknown page",
       "GET",
       QStringLiteral("/nowhere"),
       {},
       true,
       404,
       QStringLiteral("このページはありません。")},
      {"wrong method",
       "PUT",
       QStringLiteral("/"),
       {},
       true,
       405,
       QStringLiteral("リクエストが正しくありません。")},
      {"unpublished book",
       "GET",
       QStringLiteral("/name"),
       {{QStringLiteral("book"), QStringLiteral("ない本")}},
       true,
       404,
       QStringLiteral("その問題集は公開されていません。")},
      {"no CSRF token",
       "POST",
       QStringLiteral("/answer"),
       {{QStringLiteral("place"), QStringLiteral("1")},
        {QStringLiteral("choice"), QStringLiteral("1")}},
       false,
       403,
       QStringLiteral("このページの期限が切れました。")},
      {"button 4",
       "POST",
       QStringLiteral("/answer"),
       {{QStringLiteral("place"), QStringLiteral("1")},
        {QStringLiteral("choice"), QStringLiteral("4")}},
       true,
       400,
       QStringLiteral("リクエストが正しくありません。")},
      {"place not a number",
       "POST",
       QStringLiteral("/answer"),
       {{QStringLiteral("place"), QStringLiteral("一")},
        {QStringLiteral("choice"), QStringLiteral("1")}},
       true,
       400,
       QStringLiteral("リクエストが正しくありません。")},
      {"field too long",
       "POST",
       QStringLiteral("/answer"),
       {{QStringLiteral("place"), tooLong}, {QStringLiteral("choice"), QStringLiteral("1")}},
       true,
       400,
       QStringLiteral("リクエストが正しくありません。")},
      {"static file not there",
       "GET",
       QStringLiteral("/static/../WebQuiz.cpp"),
       {},
       true,
       404,
       QStringLiteral("このページはありません。")},
  };
  int learner = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WebBrowser browser(*quiz_);
    // A name of its own for each case: the server keeps only a few
    // unfinished quizzes of one name.
    login(browser, QStringLiteral("数学"), QStringLiteral("次郎%1").arg(++learner));
    WebRequest request;
    request.method = c.method;
    request.path = c.path;
    request.fields = c.fields;
    if (c.withCsrf)
      request.fields.append({QStringLiteral("csrf"), QString::fromLatin1(browser.csrf())});
    request.sessionCookie = browser.cookie();
    const WebResponse response = quiz_->handle(request);
    EXPECT_EQ(response.status, c.status);
    const QString html = QString::fromUtf8(response.body);
    EXPECT_TRUE(html.contains(QStringLiteral("lang=\"ja\"")));
    EXPECT_TRUE(html.contains(c.shown)) << html.toStdString();
    EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
  }
  // Nothing above recorded an answer.
  EXPECT_TRUE(recorded(QStringLiteral("数学")).isEmpty());
}

TEST_F(WebQuizTest, NamesFollowTheDesktopLoginRules) {
  publish(QStringLiteral("社会"), uniqueBook(1));
  struct Case {
    QString typed;
    int status;
    QString shown;  // on the page that follows
  };
  const QList<Case> cases = {
      // A character without a code page 932 form is refused with the desktop's message.
      {QStringLiteral("絵文字😀"), 400, QStringLiteral("シフトJISで表せないため使えません。")},
      {QString(256, QLatin1Char('a')), 400, QStringLiteral("名前が長すぎます。")},
      // A line break or a direction mark would read otherwise in the reports.
      {QStringLiteral("山田\n太郎"), 400, QStringLiteral("U+000A")},
      {QStringLiteral("abc\u202Etxt"), 400, QStringLiteral("U+202E")},
      // An empty name is a name too.
      {QString(), 303, QString()},
      {QStringLiteral("山田　一郎"), 303, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    WebBrowser browser(*quiz_);
    browser.get(QStringLiteral("/name"), {{QStringLiteral("book"), QStringLiteral("社会")}});
    const WebResponse response = browser.post(
        QStringLiteral("/start"),
        {{QStringLiteral("book"), QStringLiteral("社会")}, {QStringLiteral("name"), c.typed}});
    EXPECT_EQ(response.status, c.status);
    if (c.status == 400) {
      EXPECT_TRUE(browser.html().contains(c.shown)) << browser.html().toStdString();
      EXPECT_TRUE(browser.html().contains(QStringLiteral("あなたの名前は？")));
    }
  }
}

TEST_F(WebQuizTest, LoginsPerAddressAreLimited) {
  publish(QStringLiteral("英語"), uniqueBook(1));
  WebQuiz::Options options;
  options.loginsPerMinute = 2;
  WebQuiz quiz(*pool_, options);
  QList<int> statuses;
  for (int i = 0; i < 3; ++i) {
    WebBrowser browser(quiz, QStringLiteral("198.51.100.7"));
    browser.get(QStringLiteral("/name"), {{QStringLiteral("book"), QStringLiteral("英語")}});
    statuses << browser
                    .post(QStringLiteral("/start"),
                          {{QStringLiteral("book"), QStringLiteral("英語")},
                           {QStringLiteral("name"), QStringLiteral("生徒")}})
                    .status;
  }
  EXPECT_EQ(statuses, (QList<int>{303, 303, 429}));
}

TEST_F(WebQuizTest, ServerDownGivesAJapanesePageQuickly) {
  // A port where nothing listens.
  ConnectionPool pool(QStringLiteral("host=127.0.0.1 port=1 dbname=korubera user=nobody"), 1);
  WebQuiz quiz(pool);
  WebBrowser browser(quiz);
  QElapsedTimer timer;
  timer.start();
  const WebResponse response = browser.get(QStringLiteral("/"));
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_EQ(response.status, 503);
  EXPECT_TRUE(browser.html().contains(QStringLiteral("教室のサーバーにつながりません")));
}

// A browser's answers reach the teacher's live view as a lab PC's do: the
// web quiz records them through the same learner functions.
TEST_F(WebQuizTest, TheTeachersLiveViewFollowsABrowsersAnswersAndFinish) {
  const QList<BookRow> rows = uniqueBook(2);
  publish(QStringLiteral("理科"), rows);
  LiveClassListener listener(teacher_, QStringLiteral("理科"),
                             QDateTime::currentDateTime().addSecs(-5));
  listener.start();
  ASSERT_TRUE(listener.connected()) << listener.problem().toStdString();
  const auto learner = [&] { return listener.state().learners(listener.serverNow(), 60).value(0); };

  WebBrowser browser(*quiz_);
  login(browser, QStringLiteral("理科"), QStringLiteral("ウェブ花子"));
  ASSERT_GE(runUntil([&] { return learner().userName == QStringLiteral("ウェブ花子"); }), 0);
  for (int i = 0; i < 2; ++i) {
    const int right = buttonOf(browser.html(), rows[i].correct);
    ASSERT_GE(right, 1);
    browser.postAndFollow(
        QStringLiteral("/answer"),
        {{QStringLiteral("place"), QString::number(i + 1)},
         {QStringLiteral("choice"), QString::number(i == 0 ? right : right % 3 + 1)}});
    ASSERT_GE(runUntil([&] { return learner().answered == i + 1; }), 0) << i;
    EXPECT_EQ(learner().right, 1);
    browser.postAndFollow(QStringLiteral("/next"), {});
  }
  ASSERT_GE(runUntil([&] { return learner().finished; }), 0) << browser.html().toStdString();
  EXPECT_EQ(learner().rate, std::optional(50.0));
  EXPECT_EQ(listener.state().answerCount(), 2);
}

// The teacher closes the test between two answers: the learner is told so in
// the desktop's words, with a 4xx code, not that the server is away.
TEST_F(WebQuizTest, AnAnswerAfterTheTestIsClosedGetsItsOwnPage) {
  publish(QStringLiteral("理科"), uniqueBook(3));
  ClassroomClient teacher(teacher_);
  ASSERT_TRUE(teacher.openTest(QStringLiteral("理科")));
  WebBrowser browser(*quiz_);
  login(browser, QStringLiteral("理科"), QStringLiteral("花子"));
  browser.postAndFollow(QStringLiteral("/answer"),
                        {{QStringLiteral("place"), QStringLiteral("1")},
                         {QStringLiteral("choice"), QStringLiteral("1")}});
  browser.postAndFollow(QStringLiteral("/next"), {});
  teacher.closeTest(QStringLiteral("理科"));

  const WebResponse closed =
      browser.post(QStringLiteral("/answer"), {{QStringLiteral("place"), QStringLiteral("2")},
                                               {QStringLiteral("choice"), QStringLiteral("1")}});
  EXPECT_EQ(closed.status, 409);
  EXPECT_TRUE(browser.html().contains(
      QStringLiteral("テストは締め切られました。この解答は記録されません。")))
      << browser.html().toStdString();
  EXPECT_FALSE(browser.html().contains(QStringLiteral("つながりません")));
  // The answer recorded before stays the only one; the quiz is over.
  EXPECT_EQ(recorded(QStringLiteral("理科")).size(), 1);
  EXPECT_EQ(browser.get(QStringLiteral("/quiz")).header("Location"), "/");
  // Its recorded answer is kept for the review.
  EXPECT_EQ(TestCookie::decode(browser.testsCookie()).size(), 1);
}

// As on the desktop: a finished test is reviewed at the same name's next
// login in the same browser, once the teacher has closed it, and never
// before; another name at that browser or a made-up token sees nothing.
TEST_F(WebQuizTest, AClosedTestIsReviewedAtTheSameNamesNextLoginAndNeverBefore) {
  const QList<BookRow> rows = uniqueBook(3);
  publish(QStringLiteral("理科"), rows);
  publish(QStringLiteral("算数"), {{1, QStringLiteral("1+1"), QStringLiteral("2"),
                                    QStringLiteral("3"), QStringLiteral("4"), QString()}});
  ClassroomClient teacher(teacher_);
  ASSERT_TRUE(teacher.openTest(QStringLiteral("理科")));

  WebBrowser browser(*quiz_);
  login(browser, QStringLiteral("理科"), QStringLiteral("花子"));
  for (int i = 0; i < 3; ++i) {
    const int right = buttonOf(browser.html(), rows[i].correct);
    ASSERT_GE(right, 1) << browser.html().toStdString();
    browser.postAndFollow(
        QStringLiteral("/answer"),
        {{QStringLiteral("place"), QString::number(i + 1)},
         {QStringLiteral("choice"), QString::number(i == 1 ? right % 3 + 1 : right)}});
    browser.postAndFollow(QStringLiteral("/next"), {});
  }
  EXPECT_TRUE(browser.html().contains(QStringLiteral("テストの見直しが表示されます")))
      << browser.html().toStdString();
  const QList<TestQuiz> kept = TestCookie::decode(browser.testsCookie());
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].bookName, QStringLiteral("理科"));

  const auto holdsNoKey = [&](const QString& page) {
    for (const BookRow& row : rows) {
      EXPECT_FALSE(page.contains(row.correct)) << page.toStdString();
      EXPECT_FALSE(page.contains(row.explanation)) << page.toStdString();
    }
    EXPECT_FALSE(page.contains(QStringLiteral("テストの結果"))) << page.toStdString();
  };
  const auto startsWithQuestion = [&](WebBrowser& at, const QString& name) {
    login(at, QStringLiteral("算数"), name);
    EXPECT_TRUE(at.html().contains(QStringLiteral("1 / 1"))) << at.html().toStdString();
    holdsNoKey(at.html());
  };

  // Before the test is closed the same name goes straight to its quiz, and
  // the token stays kept.
  startsWithQuestion(browser, QStringLiteral("花子"));
  EXPECT_EQ(TestCookie::decode(browser.testsCookie()).size(), 1);
  // A made-up token of the same learner finds nothing and is dropped.
  WebBrowser forger(*quiz_, QStringLiteral("192.0.2.9"));
  forger.setTestsCookie(
      TestCookie::encode({{QUuid::createUuid(), kept[0].userId, QStringLiteral("理科")}}));
  startsWithQuestion(forger, QStringLiteral("花子"));
  EXPECT_TRUE(forger.testsCookie().isEmpty());

  teacher.closeTest(QStringLiteral("理科"));
  // Another learner at the same browser: not theirs.
  startsWithQuestion(browser, QStringLiteral("次郎"));
  EXPECT_EQ(TestCookie::decode(browser.testsCookie()).size(), 1);

  login(browser, QStringLiteral("算数"), QStringLiteral("花子"));
  const QString review = browser.html();
  EXPECT_TRUE(review.contains(QStringLiteral("<title>テストの見直し:理科</title>")));
  EXPECT_TRUE(review.contains(QStringLiteral("テストの結果: あなたの正解率は 66.7% でした。")))
      << review.toStdString();
  for (const BookRow& row : rows) {
    EXPECT_TRUE(review.contains(Html::escape(row.question)));
    EXPECT_TRUE(review.contains(Html::escape(row.correct)));
    EXPECT_TRUE(review.contains(Html::escape(row.explanation)));
  }
  EXPECT_EQ(review.count(QStringLiteral(">○</span>")), 2);
  EXPECT_EQ(review.count(QStringLiteral(">×</span>")), 1);
  // A reload shows it again; "次へ" goes on to the quiz, and it is shown once.
  browser.get(QStringLiteral("/quiz"));
  EXPECT_EQ(browser.html(), review);
  EXPECT_TRUE(browser.testsCookie().isEmpty());
  browser.postAndFollow(QStringLiteral("/next"), {});
  EXPECT_TRUE(browser.html().contains(QStringLiteral("1 / 1"))) << browser.html().toStdString();
  startsWithQuestion(browser, QStringLiteral("花子"));
}

// The review comes only through the learner's functions: the service's
// login may run those (and read the schema's version) and nothing else, and
// reads no table.
TEST_F(WebQuizTest, TheServicesLoginReachesOnlyTheLearnersFunctions) {
  PgConnection admin(admin_);
  const QString login = learner_.section(QStringLiteral("user="), 1).section(u' ', 0, 0);
  const PgResult functions = admin.exec(
      "SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
      " WHERE n.nspname LIKE 'korubera%' AND has_function_privilege($1, p.oid, 'EXECUTE')"
      " ORDER BY 1",
      {pgText(login)});
  QStringList names;
  for (int row = 0; row < functions.rows(); ++row) names << functions.text(row, 0);
  EXPECT_EQ(names, (QStringList{"announce", "answer", "finish", "list_books", "next_question",
                                "register_user", "schema_version", "start_quiz", "start_review",
                                "test_review"}));
  const PgResult tables = admin.exec(
      "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace,"
      " unnest(ARRAY['SELECT','INSERT','UPDATE','DELETE','TRUNCATE','REFERENCES','TRIGGER']) p"
      " WHERE n.nspname LIKE 'korubera%' AND c.relkind IN ('r', 'v', 'm', 'S')"
      " AND has_table_privilege($1, c.oid, p)",
      {pgText(login)});
  EXPECT_EQ(tables.text(0, 0), QStringLiteral("0"));
}

// Two browsers take the same test under one name: the first to finish
// stores it; the other is told the name took the test, not that the server
// is away.
TEST_F(WebQuizTest, TheSecondFinishOfOneNamesTestIsToldTheTestWasTaken) {
  publish(QStringLiteral("理科"), uniqueBook(2));
  ASSERT_TRUE(ClassroomClient(teacher_).openTest(QStringLiteral("理科")));
  WebBrowser first(*quiz_, QStringLiteral("192.0.2.21"));
  WebBrowser second(*quiz_, QStringLiteral("192.0.2.22"));
  login(first, QStringLiteral("理科"), QStringLiteral("花子"));
  login(second, QStringLiteral("理科"), QStringLiteral("花子"));
  QList<WebResponse> ends;
  for (WebBrowser* browser : {&first, &second}) {
    for (int place = 1; place <= 2; ++place) {
      browser->postAndFollow(QStringLiteral("/answer"),
                             {{QStringLiteral("place"), QString::number(place)},
                              {QStringLiteral("choice"), QStringLiteral("1")}});
      ends.append(browser->postAndFollow(QStringLiteral("/next"), {}));
    }
  }
  EXPECT_EQ(ends[1].status, 200);
  EXPECT_EQ(ends[3].status, 409);
  EXPECT_TRUE(
      second.html().contains(QStringLiteral("この名前では、このテストをすでに受けています。")))
      << second.html().toStdString();
  EXPECT_EQ(ClassroomClient(teacher_).results(QStringLiteral("理科"), ResultOrder::ByRate).size(),
            1);
}
