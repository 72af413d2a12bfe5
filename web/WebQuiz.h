#pragma once

#include <QHash>
#include <QList>
#include <chrono>
#include <deque>
#include <mutex>

#include "Settings.h"
#include "TestReview.h"
#include "WebRequest.h"
#include "WebSessions.h"

class ConnectionPool;
class ClassroomClient;
class ServerError;

// The learner's quiz in a browser, as rules without HTTP: which page a
// request gets, what it records on the classroom server and where a form
// goes next. Every form is a POST answered by a redirect to the page that
// shows where the quiz really is, so a reload, the back button or a double
// click never records an answer twice nor skips a question.
//
//   GET  /                 the published books
//   GET  /name?book=NAME   "あなたの名前は？"
//   POST /start            name, book: registers the name, offers 今日の復習
//                          when questions are due, else starts the quiz
//   GET  /quiz             the quiz where it stands (a closed test's review,
//                          the offer, question, verdict, end, practice)
//   POST /review           take: 1 starts 今日の復習, 0 the quiz
//   POST /answer           place, choice: records the answer to the question shown
//   POST /next             leaves the verdict, a test's review or the end
//                          of 今日の復習 for what follows
//   POST /practice         the mistakes once more, stored nowhere
//   GET  /static/...       the style sheet and the script
class WebQuiz {
 public:
  struct Options {
    bool secureCookie = false;  // under HTTPS
    std::chrono::seconds idle = std::chrono::minutes(30);
    int maxSessions = 10000;
    int quizzesPerSession = 20;
    int loginsPerMinute = 30;  // per client address
    // The most questions 今日の復習 asks; 0: it is not offered.
    int dailyReview = Settings::kDailyReviewDefault;
  };
  // Field values longer than this are refused with a 400 page.
  static constexpr int kMaxFieldChars = 1024;
  static constexpr int kMaxNameBytes = 255;  // as the desktop's login box
  static constexpr const char* kSessionCookie = "korubera_session";

  WebQuiz(ConnectionPool& pool, Options options);
  WebQuiz(ConnectionPool& pool);

  // Never throws: a bad request gets a Japanese page and a 4xx code, an
  // unreachable server a Japanese page and 503.
  WebResponse handle(const WebRequest& request);
  // A Japanese page for an error the HTTP front found itself.
  WebResponse errorResponse(int status) const;

 private:
  WebResponse route(const WebRequest& request);
  WebResponse staticFile(const QString& path) const;
  WebResponse booksPage();
  WebResponse namePage(const WebRequest& request);
  WebResponse start(const WebRequest& request);
  WebResponse quizPage(const WebRequest& request);
  WebResponse answer(const WebRequest& request);
  WebResponse next(const WebRequest& request);
  WebResponse practice(const WebRequest& request);
  WebResponse takeReview(const WebRequest& request);

  // The caller's session and its lock, when the cookie names a live one.
  std::shared_ptr<WebSession> sessionOf(const WebRequest& request);
  bool csrfMatches(const WebSession& session, const WebRequest& request) const;
  bool loginAllowed(const QString& peer);
  WebResponse page(const QString& html, int status = 200) const;
  WebResponse redirect(const QString& location) const;
  void setCookie(WebResponse& response, const QByteArray& token) const;
  // Adds the session's quiz to the browser's kept tests (TestCookie).
  void keepTest(WebResponse& response, const WebSession& session, const WebRequest& request) const;
  void setTestsCookie(WebResponse& response, const QList<TestQuiz>& tests) const;
  void addSecurityHeaders(WebResponse& response) const;
  // The question the server asks now; at the end, the stored result.
  WebResponse questionOrEnd(WebSession& session, ClassroomClient& client,
                            const WebRequest& request);
  // 今日の復習 of the due questions started on the server; none when none
  // is due or it is not offered. Only an offer: a failure leaves it out and
  // the quiz's start then tells what is wrong.
  std::optional<Classroom::QuizStart> dueReview(ClassroomClient& client, qint64 userId,
                                                const QString& book) const;
  // Starts the book's quiz for the session's learner and shows it next; the
  // page that tells why when the server refuses it for the learner's reason.
  std::optional<WebResponse> startQuiz(WebSession& session, ClassroomClient& client);
  // The page for a quiz the server refused to start for the learner's
  // reason (no such book, no questions, the test taken); none otherwise.
  std::optional<WebResponse> quizRefused(const ServerError& error) const;
  // The end of the quiz: its rate and mistakes, or only that a test's
  // answers were recorded.
  WebResponse endPage(const WebSession& session) const;
  // The end of 今日の復習: its rate, stored nowhere, and the quiz to start.
  WebResponse reviewEndPage(const WebSession& session) const;

  ConnectionPool& pool_;
  Options options_;
  WebSessions sessions_;
  std::mutex loginMutex_;
  QHash<QString, std::deque<std::chrono::steady_clock::time_point>> logins_;
};
