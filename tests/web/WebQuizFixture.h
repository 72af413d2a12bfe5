#pragma once

// The web tests' shared fixture: a WebQuiz over the test's own classroom
// server, its books, and reading the answer buttons off a page.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <memory>

#include "ClassroomClient.h"
#include "ConnectionPool.h"
#include "Html.h"
#include "TestCluster.h"
#include "WebBrowser.h"
#include "WebQuiz.h"

// Right answers and explanations are strings found nowhere else, so a page
// that holds one gives it away.
inline QList<Classroom::BookRow> uniqueBook(int count) {
  QList<Classroom::BookRow> rows;
  for (int i = 1; i <= count; ++i) {
    const QString n = QString::number(i);
    rows.append({i, QStringLiteral("QUESTION-%1 の問い").arg(n),
                 QStringLiteral("RIGHT-%1-正解").arg(n), QStringLiteral("WRONG-A-%1").arg(n),
                 QStringLiteral("WRONG-B-%1").arg(n),
                 QStringLiteral("EXPLANATION-%1 の解説").arg(n)});
  }
  return rows;
}

// The texts of the page's three answer buttons, in order.
inline QStringList buttonTexts(const QString& html) {
  static const QRegularExpression button(
      QStringLiteral("<button type=\"submit\" name=\"choice\" value=\"(\\d)\" class=\"answer\" "
                     "data-key=\"\\1\"><span class=\"key\">\\1</span> ([^<]*)</button>"));
  QStringList texts;
  for (auto it = button.globalMatch(html); it.hasNext();) texts << it.next().captured(2);
  return texts;
}

inline int buttonOf(const QString& html, const QString& text) {
  return int(buttonTexts(html).indexOf(Html::escape(text))) + 1;
}

class WebQuizTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    pool_ = std::make_unique<ConnectionPool>(learner_, 2);
    quiz_ = std::make_unique<WebQuiz>(*pool_);
  }

  void publish(const QString& name, const QList<Classroom::BookRow>& rows) {
    ClassroomClient teacher(teacher_);
    ASSERT_EQ(teacher.publishBook(name, rows), rows.size());
  }

  // Opens the book's name page and logs in; leaves the browser on the first question.
  void login(WebBrowser& browser, const QString& book, const QString& name) {
    ASSERT_EQ(browser.get(QStringLiteral("/name"), {{QStringLiteral("book"), book}}).status, 200);
    const WebResponse started = browser.post(
        QStringLiteral("/start"), {{QStringLiteral("book"), book}, {QStringLiteral("name"), name}});
    ASSERT_EQ(started.status, 303) << browser.html().toStdString();
    ASSERT_EQ(started.header("Location"), "/quiz");
    ASSERT_EQ(browser.follow(started).status, 200);
  }

  QList<Classroom::AnswerRow> recorded(const QString& book) {
    return ClassroomClient(teacher_).answers(book);
  }

  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<WebQuiz> quiz_;
};
