/*
 * Turns quiz data into complete HTML pages. A page builder puts its markup together in a string,
 * escapes the names and texts it inserts, and hands the result to Html::page together with the
 * page's title. The helpers in the unnamed namespace supply what several pages share: the hidden
 * csrf field, the link home, the paragraphs of a message and the table of mistakes. Nothing here
 * keeps state or asks the server. The caller chooses the page and, where a form can belong to more
 * than one flow, passes the address it posts to.
 */
#include "WebPages.h"

#include "Html.h"
#include "ServerError.h"

using Html::escape;

namespace WebPages {

namespace {

// Goes into every form on these pages, because the POST handlers in WebQuiz compare this value
// with the session's and refuse the request when it differs. A new form that posts needs it too.
QString csrfField(const QByteArray& csrf) {
  return QStringLiteral("<input type=\"hidden\" name=\"csrf\" value=\"%1\">\n")
      .arg(escape(QString::fromLatin1(csrf)));
}

// Where a test's review will be: the browser keeps the quiz for it.
const QString kReviewLater = QStringLiteral(
    "先生がテストを締め切ったあと、このブラウザーで同じ名前で始めると、テストの見直しが"
    "表示されます。");

// Needs no session, so it also suits pages shown when a session is ending or was never found.
QString homeLink() { return QStringLiteral("<p><a href=\"/\">問題集の一覧へ</a></p>\n"); }

// 今日の復習 in the desktop quiz window's words. They live in the quiz
// window's library, which korubera-web does not link (it holds widgets), so
// they are repeated here and must stay the same.
const QString kReviewName = QStringLiteral("今日の復習");
// %1 takes the number of questions due. The line break makes two paragraphs of the message when
// paragraphs() turns it into HTML.
const QString kReviewOffer = QStringLiteral(
    "これまでの解答から、今日復習すると良い問題が %1 問あります。\n"
    "先に「今日の復習」をしますか？ (「いいえ」で問題集を始めます。"
    "復習の結果は成績に入りません)");
// The percent sign after %1 stays in the text, so a rate of 75 reads 75%. The rate must come
// without a sign of its own.
const QString kReviewEnd = QStringLiteral(
    "今日の復習は終わりです。\nこの復習の正解率は %1% でした。(復習の結果は成績に入りません)");

// Each line of a message as a paragraph.
QString paragraphs(const QString& text) {
  // The tags are added after each line is escaped; escaping the finished markup would show the
  // tags as text. One line break gives two paragraphs, and an empty line gives an empty one.
  QString html;
  for (const QString& line : text.split(u'\n'))
    html += QStringLiteral("<p>%1</p>\n").arg(escape(line));
  return html;
}

// The questions answered wrong with the learner's answer, the right one and
// the explanation.
QString mistakesTable(const QList<WebMistake>& mistakes) {
  // On a phone each question stands as a block, its cells named by their
  // column (data-label, the style sheet's "stacked"), so that no column
  // shrinks to a letter a line; the same in a test's review below.
  QString body = QStringLiteral(
                     "<h2>間違えた問題: %1 問</h2>\n<table class=\"review stacked\">\n"
                     "<thead><tr><th scope=\"col\">問題</th><th scope=\"col\">あなたの答え"
                     "</th><th scope=\"col\">正解</th><th scope=\"col\">解説</th></tr>"
                     "</thead>\n<tbody>\n")
                     .arg(mistakes.size());
  // Positions count from 1 and the buttons from 0, so chosenPos 2 reads buttons[1]. Both positions
  // must lie between 1 and 3, since nothing is checked here.
  for (const WebMistake& mistake : mistakes)
    body += QStringLiteral(
                "<tr><td data-label=\"問題\">%1</td><td data-label=\"あなたの答え\">%2</td>"
                "<td data-label=\"正解\">%3</td><td data-label=\"解説\">%4</td></tr>\n")
                .arg(escape(mistake.shown.text),
                     escape(mistake.shown.buttons[std::size_t(mistake.chosenPos - 1)]),
                     escape(mistake.shown.buttons[std::size_t(mistake.answerPos - 1)]),
                     escape(mistake.explanation));
  return body + QStringLiteral("</tbody>\n</table>\n");
}

}  // namespace

QString books(const QList<Classroom::PublishedBook>& books) {
  QString body = QStringLiteral("<h1>問題集</h1>\n");
  // An empty list is told in a sentence, so that no empty list element is written.
  if (books.isEmpty()) {
    body += QStringLiteral("<p>公開されている問題集はありません。</p>\n");
  } else {
    body += QStringLiteral("<ul class=\"books\">\n");
    // The name is encoded twice in different ways: queryValue for the link, where a character such
    // as & would otherwise end the value, and escape for the visible text.
    for (const Classroom::PublishedBook& book : books)
      body += QStringLiteral("<li><a href=\"/name?book=%1\">%2</a> <span>(%3 問)</span></li>\n")
                  .arg(Html::queryValue(book.name), escape(book.name),
                       QString::number(book.questionCount));
    body += QStringLiteral("</ul>\n");
  }
  return Html::page(QStringLiteral("問題集"), body);
}

// Serves the first visit, with no message, and a refused name, where the learner gets the reason
// and finds the typed text still in the field.
QString nameForm(const QString& bookName, const QByteArray& csrf, const QString& message,
                 const QString& typed) {
  QString body = QStringLiteral("<h1>%1</h1>\n").arg(escape(bookName));
  if (!message.isEmpty())
    body += QStringLiteral("<p class=\"message\" role=\"alert\">%1</p>\n").arg(escape(message));
  // All three values go in with one arg call, so a %2 inside a book name stays as it is instead of
  // being filled with the next value. The maxlength counts characters, while WebQuiz::start
  // measures the name in code page 932 bytes, so the field does not replace that check.
  body += QStringLiteral(
              "<form method=\"post\" action=\"/start\">\n%1"
              "<input type=\"hidden\" name=\"book\" value=\"%2\">\n"
              "<p><label for=\"name\">あなたの名前は？</label></p>\n"
              "<p><input id=\"name\" name=\"name\" type=\"text\" maxlength=\"255\" "
              "autocomplete=\"off\" value=\"%3\" autofocus></p>\n"
              "<p><button type=\"submit\">はじめる</button></p>\n</form>\n")
              .arg(csrfField(csrf), escape(bookName), escape(typed));
  body += homeLink();
  return Html::page(QStringLiteral("ログイン"), body);
}

QString question(const QString& bookName, const QString& userName, const Classroom::Question& shown,
                 const QString& action, const QByteArray& csrf) {
  // One arg call again: with chained calls, a book named "A%2" would have the learner's name put
  // into it.
  QString body = QStringLiteral(
                     "<p class=\"book\">%1 <span class=\"learner\">%2 さん</span></p>\n"
                     "<p class=\"count\">%3 / %4</p>\n")
                     .arg(escape(bookName), escape(userName), QString::number(shown.place),
                          QString::number(shown.count));
  body += QStringLiteral("<h1 class=\"question\">%1</h1>\n").arg(escape(shown.text));
  // The place travels with the answer so that WebQuiz::answer can tell whether it belongs to the
  // question now on screen.
  body += QStringLiteral(
              "<form method=\"post\" action=\"%1\" class=\"answers\">\n%2"
              "<input type=\"hidden\" name=\"place\" value=\"%3\">\n")
              .arg(escape(action), csrfField(csrf), QString::number(shown.place));
  // The three buttons share the name choice, and the browser sends the value of the one pressed.
  // Position 1 shows buttons[0], and the values 1 to 3 are exactly the range WebQuiz::answer
  // accepts.
  for (int pos = 1; pos <= 3; ++pos)
    body += QStringLiteral(
                "<button type=\"submit\" name=\"choice\" value=\"%1\" class=\"answer\" "
                "data-key=\"%1\"><span class=\"key\">%1</span> %2</button>\n")
                .arg(QString::number(pos), escape(shown.buttons[std::size_t(pos - 1)]));
  body += QStringLiteral("</form>\n");
  return Html::page(bookName, body);
}

// Used for the quiz, 今日の復習 and the practice alike; bookName may therefore be a title made by
// reviewTitle.
QString feedback(const QString& bookName, bool right, const QString& explanation,
                 const QString& action, const QByteArray& csrf) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n").arg(escape(bookName));
  // The mark is given as an image with a label, so a screen reader says 正解 or 不正解 instead of the
  // name of a symbol.
  body += right ? QStringLiteral(
                      "<h1>正解で～す。</h1>\n<p class=\"mark right\" "
                      "role=\"img\" aria-label=\"正解\">○</p>\n")
                : QStringLiteral(
                      "<h1>残念！</h1>\n<p class=\"mark wrong\" role=\"img\" "
                      "aria-label=\"不正解\">×</p>\n");
  // Without an explanation its heading is left out as well, or the heading would stand over
  // nothing.
  if (!explanation.isEmpty())
    body += QStringLiteral("<h2>正解は</h2>\n<p class=\"explanation\">%1</p>\n")
                .arg(escape(explanation));
  // The focused button lets the learner go on with the Enter key.
  body += QStringLiteral(
              "<form method=\"post\" action=\"%1\">\n%2"
              "<p><button type=\"submit\" class=\"next\" autofocus>次へ</button></p>\n</form>\n")
              .arg(escape(action), csrfField(csrf));
  return Html::page(bookName, body);
}

// Has the same form as feedback, so WebQuiz::next handles both pages in the same way.
QString recorded(const QString& bookName, const QString& action, const QByteArray& csrf) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n").arg(escape(bookName));
  body += QStringLiteral("<h1>解答を記録しました。</h1>\n");
  body += QStringLiteral(
              "<form method=\"post\" action=\"%1\">\n%2"
              "<p><button type=\"submit\" class=\"next\" autofocus>次へ</button></p>\n</form>\n")
              .arg(escape(action), csrfField(csrf));
  return Html::page(bookName, body);
}

QString end(const QString& bookName, const QString& rate, const QList<WebMistake>& mistakes,
            const QByteArray& csrf) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n").arg(escape(bookName));
  body +=
      QStringLiteral("<h1>終わりです。お疲れさま。</h1>\n<p>あなたの正解率は %1% でした。</p>\n")
          .arg(escape(rate));
  // The practice is offered only with mistakes to go over. Without them WebQuiz ends the session
  // along with the quiz, and the form would post to a session that is gone.
  if (!mistakes.isEmpty()) {
    body += mistakesTable(mistakes);
    body += QStringLiteral(
                "<form method=\"post\" action=\"/practice\">\n%1"
                "<p><button type=\"submit\" autofocus>間違えた問題をもう一度</button></p>\n"
                "<p class=\"note\">間違えた問題だけをもう一度解きます。結果は保存されません</p>\n"
                "</form>\n")
                .arg(csrfField(csrf));
  }
  body += homeLink();
  return Html::page(bookName, body);
}

// Takes neither a rate nor mistakes, so it cannot reveal them, and has no form because nothing
// follows but the list of books.
QString testEnd(const QString& bookName) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n").arg(escape(bookName));
  body += QStringLiteral(
              "<h1>終わりです。お疲れさま。</h1>\n<p>解答を記録しました。結果は先生が公開します。"
              "</p>\n<p>%1</p>\n")
              .arg(kReviewLater);
  body += homeLink();
  return Html::page(bookName, body);
}

QString testReview(const QString& bookName, const QList<Classroom::ReviewRow>& rows,
                   const QString& rate, const QString& action, const QByteArray& csrf) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n").arg(escape(bookName));
  body +=
      QStringLiteral("<h1>テストの結果: あなたの正解率は %1% でした。</h1>\n").arg(escape(rate));
  body += QStringLiteral(
      "<table class=\"review stacked\">\n<thead><tr><th scope=\"col\">問題</th>"
      "<th scope=\"col\">あなたの答え</th><th scope=\"col\">正誤</th>"
      "<th scope=\"col\">正解</th><th scope=\"col\">解説</th></tr></thead>\n<tbody>\n");
  // Whether the answer was right comes from the row itself and is not worked out from the two
  // positions. These count from 1 as in the table of mistakes, so answerPos 3 reads buttons[2].
  for (const Classroom::ReviewRow& row : rows)
    body +=
        QStringLiteral(
            "<tr><td data-label=\"問題\">%1</td><td data-label=\"あなたの答え\">%2</td>"
            "<td data-label=\"正誤\">%3</td><td data-label=\"正解\">%4</td>"
            "<td data-label=\"解説\">%5</td></tr>\n")
            .arg(escape(row.question), escape(row.buttons[std::size_t(row.chosenPos - 1)]),
                 row.right ? QStringLiteral("<span role=\"img\" aria-label=\"正解\">○</span>")
                           : QStringLiteral("<span role=\"img\" aria-label=\"不正解\">×</span>"),
                 escape(row.buttons[std::size_t(row.answerPos - 1)]), escape(row.explanation));
  body += QStringLiteral(
              "</tbody>\n</table>\n<form method=\"post\" action=\"%1\">\n%2"
              "<p><button type=\"submit\" class=\"next\" autofocus>次へ</button></p>\n</form>\n")
              .arg(escape(action), csrfField(csrf));
  return Html::page(QStringLiteral("テストの見直し:") + bookName, body);
}

QString testClosed(const QString& bookName) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n").arg(escape(bookName));
  // The server's text is escaped; kReviewLater is a constant without markup characters and goes in
  // as it is.
  body += QStringLiteral("<h1>テストは締め切られました</h1>\n<p role=\"alert\">%1</p>\n<p>%2</p>\n")
              .arg(escape(serverCauseText(ServerCause::TestClosed)), kReviewLater);
  body += homeLink();
  return Html::page(bookName, body);
}

// Offers no further round, because WebQuiz ends the session when it shows this page.
QString practiceEnd(const QString& bookName, const QString& rate) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n").arg(escape(bookName));
  body += QStringLiteral(
              "<h1>もう一度の練習は終わりです。</h1>\n<p>この練習の正解率は %1% "
              "でした。(練習の結果は保存されません)</p>\n")
              .arg(escape(rate));
  body += homeLink();
  return Html::page(bookName, body);
}

// Returns plain text, not HTML. The question and feedback pages escape it themselves; escaping it
// here too would show & as &amp;.
QString reviewTitle(const QString& bookName) {
  return kReviewName + QStringLiteral(":") + bookName;
}

QString reviewOffer(const QString& bookName, int count, const QByteArray& csrf) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n<h1>%2</h1>\n")
                     .arg(escape(bookName), escape(kReviewName));
  // The count is filled in before paragraphs() escapes the text, so it needs no escaping of its
  // own.
  body += paragraphs(kReviewOffer.arg(count));
  // Both buttons are called take, and the one pressed decides the value. WebQuiz::takeReview
  // accepts exactly 1 and 0, so the values must change in both places together.
  body += QStringLiteral(
              "<form method=\"post\" action=\"/review\">\n%1"
              "<p class=\"choices\"><button type=\"submit\" name=\"take\" value=\"1\" "
              "autofocus>はい</button>\n"
              "<button type=\"submit\" name=\"take\" value=\"0\">いいえ</button></p>\n"
              "</form>\n")
              .arg(csrfField(csrf));
  return Html::page(reviewTitle(bookName), body);
}

QString reviewEnd(const QString& bookName, const QString& rate, const QList<WebMistake>& mistakes,
                  const QByteArray& csrf) {
  QString body = QStringLiteral("<p class=\"book\">%1</p>\n<h1>%2</h1>\n")
                     .arg(escape(bookName), escape(kReviewName));
  // The rate is not escaped here, as paragraphs() does it for the whole message.
  body += paragraphs(kReviewEnd.arg(rate));
  if (!mistakes.isEmpty()) body += mistakesTable(mistakes);
  // Unlike the form on the quiz's end page, this one appears with or without mistakes, because the
  // book's quiz is still to come.
  body += QStringLiteral(
              "<form method=\"post\" action=\"/next\">\n%1"
              "<p><button type=\"submit\" class=\"next\" autofocus>問題集を始める</button></p>\n"
              "</form>\n")
              .arg(csrfField(csrf));
  body += homeLink();
  return Html::page(reviewTitle(bookName), body);
}

// Needs no session and no csrf value, so it can answer a request whose session was not found.
QString error(const QString& title, const QString& message) {
  return Html::page(title, QStringLiteral("<h1>%1</h1>\n<p role=\"alert\">%2</p>\n")
                                   .arg(escape(title), escape(message)) +
                               homeLink());
}

}  // namespace WebPages
