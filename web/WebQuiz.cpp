/*
 * Runs the quiz for browsers: handle passes a request to route, turns exceptions into error pages
 * and adds the security headers. The session named by the cookie holds the learner's state, and
 * its phase decides what GET /quiz shows; the POST handlers check the csrf value, move the phase
 * and normally redirect to /quiz. After the login come reviews of closed tests, the offer of
 * 今日の復習, the questions with their verdicts, the end and a practice of the mistakes. Handlers work
 * on a session under its mutex and borrow server connections from the pool. The server judges quiz
 * answers, while the practice is judged here.
 */
#include "WebQuiz.h"

#include <QFile>
#include <QLocale>

#include "ConnectionPool.h"
#include "Cp932.h"
#include "Html.h"
#include "Rate.h"
#include "ServerError.h"
#include "TestCookie.h"
#include "TestReview.h"
#include "TextRules.h"
#include "WebPages.h"

// The style sheet and script are compiled into this static library.
static void initWebResources() { Q_INIT_RESOURCE(web); }

namespace {

using Phase = WebSession::Phase;
using Clock = std::chrono::steady_clock;

const QString kExpired =
    QStringLiteral("このページの期限が切れました。最初からやり直してください。");
const QString kBadRequest = QStringLiteral("リクエストが正しくありません。");

// The locale is fixed, so the rate's format does not depend on the settings of the machine the
// service runs on.
QString rateOf(double rate) { return rateText(rate, QLocale(QLocale::Japanese, QLocale::Japan)); }

// The practice's mistake as a question numbered within the practice.
Classroom::Question practiceQuestion(const WebSession& session) {
  // Works on a copy, so the stored mistake keeps the place it had in the quiz. With three mistakes
  // and practiceIndex 1 the page shows 2 / 3, and answer expects that same place back.
  Classroom::Question shown = session.mistakes[session.practiceIndex].shown;
  shown.place = session.practiceIndex + 1;
  shown.count = int(session.mistakes.size());
  return shown;
}

// The quiz or 今日の復習 started on the server becomes the session's, from
// its first question.
void begin(WebSession& session, const Classroom::QuizStart& started, bool reviewing) {
  session.phase = Phase::Question;
  session.reviewing = reviewing;
  session.dueReview.reset();
  session.testQuiz = false;
  session.quiz = started.token;
  session.questionCount = started.questionCount;
  // questionOrEnd recognises a question by its place alone. If the old one stayed, the new quiz's
  // question at the same place would keep the old text and start time.
  session.shown.reset();
  // The mistakes of 今日の復習 must not turn up on the end page of the quiz that follows it.
  session.mistakes.clear();
}

// The title over the question and its verdict, as the desktop titles its
// quiz window.
QString titleOf(const WebSession& session) {
  return session.reviewing ? WebPages::reviewTitle(session.bookName) : session.bookName;
}

// Runs before any handler reads a field, so the handlers can rely on these limits. One field too
// many or one value too long refuses the whole request.
bool fieldsBounded(const WebRequest& request) {
  if (request.fields.size() > 16) return false;
  for (const auto& [key, value] : request.fields)
    if (key.size() > 64 || value.size() > WebQuiz::kMaxFieldChars) return false;
  return true;
}

}  // namespace

WebQuiz::WebQuiz(ConnectionPool& pool, Options options)
    : pool_(pool), options_(options), sessions_(options.idle, options.maxSessions) {
  // Resources in a static library have to be registered by hand, or the linker may drop them and
  // staticFile would find nothing to open. Q_INIT_RESOURCE must not be used inside a namespace,
  // hence the separate function.
  initWebResources();
}

WebQuiz::WebQuiz(ConnectionPool& pool) : WebQuiz(pool, Options{}) {}

// Handlers may simply let a server error escape. It becomes a 503 page here, and a session lock or
// a borrowed connection is released as the exception leaves the handler.
WebResponse WebQuiz::handle(const WebRequest& request) {
  WebResponse response;
  try {
    response = route(request);
  } catch (const ServerError& error) {
    // The message promises that the quiz goes on, since the session is not ended here and keeps
    // its phase.
    response =
        page(WebPages::error(QStringLiteral("教室のサーバーにつながりません"),
                             error.message() + QStringLiteral(" しばらくしてからページを開き直して"
                                                              "ください。続きから始まります。")),
             503);
  } catch (const StoreError& error) {
    response = page(WebPages::error(QStringLiteral("エラー"), error.message()), 503);
  } catch (const std::exception&) {
    response = page(WebPages::error(QStringLiteral("エラー"),
                                    QStringLiteral("予期しないエラーが発生しました。")),
                    500);
  }
  // Done after the catch blocks, so that error pages carry the headers as well.
  addSecurityHeaders(response);
  return response;
}

// 404 and 413 have texts of their own. Any other status, such as the 405 from route, keeps its
// number but shows the general text for a bad request.
WebResponse WebQuiz::errorResponse(int status) const {
  WebResponse response =
      status == 404   ? page(WebPages::error(QStringLiteral("見つかりません"),
                                             QStringLiteral("このページはありません。")),
                             404)
      : status == 413 ? page(WebPages::error(QStringLiteral("エラー"),
                                             QStringLiteral("送られたデータが大きすぎます。")),
                             413)
                      : page(WebPages::error(QStringLiteral("エラー"), kBadRequest), status);
  addSecurityHeaders(response);
  return response;
}

WebResponse WebQuiz::route(const WebRequest& request) {
  const QString& path = request.path;
  // HEAD is routed like GET, so it runs the same handler.
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  if (!fieldsBounded(request))
    return page(WebPages::error(QStringLiteral("エラー"), kBadRequest), 400);

  if (path == QLatin1String("/favicon.ico") && get) {
    // Browsers ask for it on their own; there is none, and that is no error.
    WebResponse none;
    none.status = 204;
    return none;
  }
  // Checked by prefix before the page lists; staticFile decides which names under it exist.
  if (path.startsWith(QLatin1String("/static/"))) {
    if (!get) return errorResponse(405);
    return staticFile(path);
  }
  static const QStringList getPaths = {QStringLiteral("/"), QStringLiteral("/name"),
                                       QStringLiteral("/quiz")};
  static const QStringList postPaths = {QStringLiteral("/start"), QStringLiteral("/review"),
                                        QStringLiteral("/answer"), QStringLiteral("/next"),
                                        QStringLiteral("/practice")};
  // A known path with the wrong method gives 405, an unknown path 404. A new page must be added to
  // the list and to the chain of comparisons, since the last return takes whatever the chain does
  // not name.
  if (getPaths.contains(path)) {
    if (!get) return errorResponse(405);
    if (path == QLatin1String("/")) return booksPage();
    if (path == QLatin1String("/name")) return namePage(request);
    return quizPage(request);
  }
  // These paths change the session, so they answer to POST alone; a plain link cannot trigger
  // them.
  if (postPaths.contains(path)) {
    if (!post) return errorResponse(405);
    if (path == QLatin1String("/start")) return start(request);
    if (path == QLatin1String("/review")) return takeReview(request);
    if (path == QLatin1String("/answer")) return answer(request);
    if (path == QLatin1String("/next")) return next(request);
    return practice(request);
  }
  return errorResponse(404);
}

WebResponse WebQuiz::staticFile(const QString& path) const {
  static const QStringList files = {QStringLiteral("/static/web.css"),
                                    QStringLiteral("/static/web.js")};
  // The path must match a listed name exactly before a file name is made from it, so no other
  // resource can be reached.
  if (!files.contains(path)) return errorResponse(404);
  // "/static/" has 8 characters: "/static/web.css" leaves "web.css" and opens ":/web/web.css".
  QFile file(QStringLiteral(":/web/") + path.mid(8));
  if (!file.open(QIODevice::ReadOnly)) return errorResponse(404);
  WebResponse response;
  response.contentType = path.endsWith(QLatin1String(".css")) ? "text/css; charset=utf-8"
                                                              : "text/javascript; charset=utf-8";
  response.body = file.readAll();
  return response;
}

// The list needs no session, so looking at it does not use up one of the limited number.
WebResponse WebQuiz::booksPage() {
  ConnectionPool::Lease lease = pool_.borrow();
  return page(WebPages::books(lease.client().listBooks()));
}

// The book is looked up in the server's current list. It is not stored in the session here but
// returns through the form's hidden field, so opening this page leaves a running quiz as it was.
WebResponse WebQuiz::namePage(const WebRequest& request) {
  const QString book = request.field(QStringLiteral("book"));
  bool published = false;
  {
    // The inner block gives the connection back before the session's lock is waited for.
    ConnectionPool::Lease lease = pool_.borrow();
    for (const Classroom::PublishedBook& listed : lease.client().listBooks())
      published = published || listed.name == book;
  }
  if (!published)
    return page(WebPages::error(QStringLiteral("見つかりません"),
                                QStringLiteral("その問題集は公開されていません。")),
                404);
  std::shared_ptr<WebSession> session = sessionOf(request);
  const bool fresh = !session;
  // create gives nothing when no session can be had, which the 429 page below tells the learner.
  if (fresh) session = sessions_.create();
  if (!session)
    return page(WebPages::error(QStringLiteral("混み合っています"),
                                QStringLiteral("しばらくしてからもう一度開いてください。")),
                429);
  std::lock_guard lock(session->mutex);
  WebResponse response = page(WebPages::nameForm(book, session->csrf));
  // A browser whose session was found already has the cookie; a new session would be lost without
  // it.
  if (fresh) setCookie(response, session->token);
  return response;
}

// Nothing in the quiz's state changes until the server has accepted the login, so a refused name
// or book leaves an earlier quiz in this session as it was.
WebResponse WebQuiz::start(const WebRequest& request) {
  std::shared_ptr<WebSession> session = sessionOf(request);
  if (!session) return page(WebPages::error(QStringLiteral("期限切れ"), kExpired), 403);
  std::lock_guard lock(session->mutex);
  if (!csrfMatches(*session, request))
    return page(WebPages::error(QStringLiteral("期限切れ"), kExpired), 403);
  const QString book = request.field(QStringLiteral("book"));
  // loginAllowed comes first and counts the attempt even if the name is refused later. The second
  // limit holds for the session, whatever address the requests come from.
  if (!loginAllowed(request.peer) || session->quizzesStarted >= options_.quizzesPerSession)
    return page(WebPages::error(QStringLiteral("しばらくお待ちください"),
                                QStringLiteral("ログインが多すぎます。しばらく待ってから"
                                               "もう一度試してください。")),
                429);

  // The desktop login's rules: marks typed in forms code page 932 lacks count
  // as the forms Windows users type; a control character, a direction mark
  // or a character without a form is refused with the desktop's message.
  const QString typed = request.field(QStringLiteral("name"));
  const QString name = cp932::withCp932Forms(typed);
  // The form gets back the text as typed, not the converted name, so the learner can correct what
  // they wrote.
  if (const auto refusal = TextRules::nameRefusal(name))
    return page(WebPages::nameForm(book, session->csrf, *refusal, typed), 400);
  // The limit is in bytes: 名前 takes 4 in code page 932, though it has two characters.
  if (cp932::byteLength(name) > kMaxNameBytes)
    return page(
        WebPages::nameForm(book, session->csrf, QStringLiteral("名前が長すぎます。"), typed), 400);

  // One connection serves the whole login, from the registration to the reviews of old tests.
  ConnectionPool::Lease lease = pool_.borrow();
  ClassroomClient& client = lease.client();
  const qint64 userId = client.registerUser(name);
  // As the desktop's quiz window: 今日の復習 is offered first when questions
  // are due, and the quiz starts only once the learner has answered the offer.
  const std::optional<Classroom::QuizStart> review = dueReview(client, userId, book);
  Classroom::QuizStart started;
  if (!review) {
    try {
      started = client.startQuiz(userId, book);
    } catch (const ServerError& error) {
      if (std::optional<WebResponse> refused = quizRefused(error)) return *refused;
      throw;
    }
  }
  // Counts a login that led to an offer as well as one that started a quiz.
  ++session->quizzesStarted;
  session->userId = userId;
  session->bookName = book;
  // Shown as the server stores it: cut like the user table's 20-byte UserName.
  session->userName = cp932::cut(name, 20);
  if (review) {
    // begin clears the state of the last quiz but also sets the phase and empties dueReview, so
    // both are set after it. The empty QuizStart stands in until the learner answers the offer.
    begin(*session, {}, false);
    session->dueReview = review;
    session->phase = Phase::ReviewOffer;
  } else {
    begin(*session, started, false);
  }
  WebResponse response = redirect(QStringLiteral("/quiz"));
  // As the desktop does at login: the closed tests this browser kept for
  // this name are shown first, once each.
  session->testReviews.clear();
  session->testReviewIndex = 0;
  // Of three tests, say the first is this learner's but still open, the second this learner's and
  // closed, the third another learner's. The second is fetched for showing; the other two go into
  // still, and the cookie is written anew with them.
  const QList<TestQuiz> kept = TestCookie::decode(request.testsCookie);
  QList<TestQuiz> still;
  // Turns false at the first error other than an unknown quiz or an open test. The remaining tests
  // are then kept without asking, so the login does not wait for one failure after another.
  bool reachable = true;
  for (const TestQuiz& test : kept) {
    // Another learner's at this browser is theirs to review.
    if (test.userId != userId || !reachable) {
      still.append(test);
      continue;
    }
    try {
      const QList<Classroom::ReviewRow> rows = client.review(test.token);
      // A test without rows has nothing to show, yet it leaves the cookie like the others that
      // were fetched.
      if (!rows.isEmpty()) session->testReviews.append({test.bookName, rows});
    } catch (const ServerError& error) {
      // Gone from the server (its book taken off): there is nothing to review.
      if (error.serverCause() == ServerCause::UnknownQuiz) continue;
      still.append(test);
      // Not closed yet, or the server out of reach: shown at a later login.
      reachable = error.serverCause() == ServerCause::TestNotClosed;
    }
  }
  // The loop can remove tests but neither adds nor reorders them, so an equal count means the
  // cookie is still right.
  if (still.size() != kept.size()) setTestsCookie(response, still);
  // Replaces the phase set above. next returns to the offer or the first question after the last
  // review.
  if (!session->testReviews.isEmpty()) session->phase = Phase::TestReview;
  return response;
}

// The offer is an extra, so a server error merely means no offer. If the server is really out of
// reach, the startQuiz call that follows in start reports it. A dailyReview of zero or less turns
// the offer off.
std::optional<Classroom::QuizStart> WebQuiz::dueReview(ClassroomClient& client, qint64 userId,
                                                       const QString& book) const {
  if (options_.dailyReview <= 0) return std::nullopt;
  try {
    return client.startReview(userId, book, options_.dailyReview);
  } catch (const ServerError&) {
    return std::nullopt;
  }
}

// Returns a page when the server refuses the quiz and nothing when it has started. begin runs
// after the server has answered, so a refusal leaves the session's phase alone and the learner can
// try again.
std::optional<WebResponse> WebQuiz::startQuiz(WebSession& session, ClassroomClient& client) {
  try {
    begin(session, client.startQuiz(session.userId, session.bookName), false);
  } catch (const ServerError& error) {
    if (std::optional<WebResponse> refused = quizRefused(error)) return refused;
    throw;
  }
  return std::nullopt;
}

// Sorts out the refusals the learner should read about. For any other cause it returns nothing,
// and the callers rethrow the error, which handle reports as 503.
std::optional<WebResponse> WebQuiz::quizRefused(const ServerError& error) const {
  if (error.serverCause() == ServerCause::UnknownBook)
    return page(WebPages::error(QStringLiteral("見つかりません"),
                                QStringLiteral("その問題集は公開されていません。")),
                404);
  if (error.serverCause() == ServerCause::EmptyBook)
    return page(
        WebPages::error(QStringLiteral("エラー"), QStringLiteral("問題が作成されていません。")),
        400);
  // The name has taken this test already: that is the learner's answer,
  // not a server out of reach.
  if (error.serverCause() == ServerCause::TestTaken)
    return page(WebPages::error(QStringLiteral("エラー"), serverCauseText(error.serverCause())),
                409);
  return std::nullopt;
}

WebResponse WebQuiz::takeReview(const WebRequest& request) {
  std::shared_ptr<WebSession> session = sessionOf(request);
  if (!session) return redirect(QStringLiteral("/"));
  std::lock_guard lock(session->mutex);
  if (!csrfMatches(*session, request))
    return page(WebPages::error(QStringLiteral("期限切れ"), kExpired), 403);
  // The value is checked before the phase, so a malformed request gets 400 even when the offer is
  // long answered.
  const QString take = request.field(QStringLiteral("take"));
  if (take != QLatin1String("1") && take != QLatin1String("0"))
    return page(WebPages::error(QStringLiteral("エラー"), kBadRequest), 400);
  // An offer answered already (a second click, an old tab) changes nothing.
  if (session->phase != Phase::ReviewOffer || !session->dueReview)
    return redirect(QStringLiteral("/quiz"));
  if (take == QLatin1String("1")) {
    begin(*session, *session->dueReview, true);
  } else {
    ConnectionPool::Lease lease = pool_.borrow();
    if (std::optional<WebResponse> refused = startQuiz(*session, lease.client())) return *refused;
  }
  return redirect(QStringLiteral("/quiz"));
}

// Shows the page for the current phase, so reloading or returning to this address brings the
// learner back to where they were. Some phases also move on here: the last question finishes the
// quiz, and the practice's end closes the session.
WebResponse WebQuiz::quizPage(const WebRequest& request) {
  std::shared_ptr<WebSession> session = sessionOf(request);
  if (!session) return redirect(QStringLiteral("/"));
  // Declared after the shared pointer, so it is released first: the mutex still exists then, even
  // if the session was ended meanwhile.
  std::lock_guard lock(session->mutex);
  switch (session->phase) {
    case Phase::NoQuiz:
      return redirect(QStringLiteral("/"));
    case Phase::TestReview: {
      // The index is valid because start enters this phase with at least one review, and next
      // leaves it as soon as the index reaches the end.
      const auto& [bookName, rows] = session->testReviews[session->testReviewIndex];
      return page(WebPages::testReview(bookName, rows, rateOf(reviewRate(rows)),
                                       QStringLiteral("/next"), session->csrf));
    }
    case Phase::ReviewOffer:
      // dueReview is set whenever the phase is ReviewOffer; start and next both see to that.
      return page(WebPages::reviewOffer(session->bookName, session->dueReview->questionCount,
                                        session->csrf));
    case Phase::Question: {
      ConnectionPool::Lease lease = pool_.borrow();
      return questionOrEnd(*session, lease.client(), request);
    }
    case Phase::Feedback:
      // A test's answer must not reach the feedback page, which would call it wrong or right.
      if (session->verdict.recordedOnly)
        return page(WebPages::recorded(session->bookName, QStringLiteral("/next"), session->csrf));
      return page(WebPages::feedback(titleOf(*session), session->verdict.right,
                                     session->verdict.explanation, QStringLiteral("/next"),
                                     session->csrf));
    case Phase::End:
      return endPage(*session);
    case Phase::Practice:
      return page(WebPages::question(session->bookName, session->userName,
                                     practiceQuestion(*session), QStringLiteral("/answer"),
                                     session->csrf));
    case Phase::PracticeFeedback:
      return page(WebPages::feedback(session->bookName, session->practiceRight,
                                     session->mistakes[session->practiceIndex].explanation,
                                     QStringLiteral("/next"), session->csrf));
    case Phase::PracticeEnd: {
      // With 5 mistakes and 3 answered right in the practice, 2 count as wrong. practiceIndex is
      // past the last mistake by now and must not be used to read one.
      const int right = session->practiceRightCount;
      const int wrong = int(session->mistakes.size()) - right;
      const WebResponse response =
          page(WebPages::practiceEnd(session->bookName, rateOf(quizRate(right, wrong))));
      // The practice was the last of this quiz.
      sessions_.end(session->token);
      return response;
    }
    case Phase::ReviewEnd:
      return reviewEndPage(*session);
  }
  // Every case above returns, so this is for a phase the switch does not name.
  return redirect(QStringLiteral("/"));
}

// Asks the server for the next question each time the page is opened. When there is none left,
// 今日の復習 goes to its own end and a quiz is finished on the server.
WebResponse WebQuiz::questionOrEnd(WebSession& session, ClassroomClient& client,
                                   const WebRequest& request) {
  if (const std::optional<Classroom::Question> asked = client.nextQuestion(session.quiz)) {
    // The clock starts when a question is first shown. Shown at 0 seconds, reloaded at 20 and
    // answered at 30, it counts as 30 seconds, not 10.
    if (!session.shown || session.shown->place != asked->place) {
      session.shown = asked;
      session.shownAt = Clock::now();
    }
    return page(WebPages::question(titleOf(session), session.userName, *asked,
                                   QStringLiteral("/answer"), session.csrf));
  }
  // 今日の復習 stores no result: it ends with its answers, each kept as it
  // was given.
  if (session.reviewing) {
    session.phase = Phase::ReviewEnd;
    return reviewEndPage(session);
  }
  try {
    // If this fails for another reason, the phase is still Question, so opening the page again
    // comes back here and tries once more.
    session.result = client.finish(session.quiz);
  } catch (const ServerError& error) {
    // The same name finished this test in another browser first: the
    // learner's answer, not a server out of reach.
    if (error.serverCause() != ServerCause::TestTaken) throw;
    sessions_.end(session.token);
    return page(WebPages::error(QStringLiteral("エラー"), serverCauseText(error.serverCause())),
                409);
  }
  session.phase = Phase::End;
  // The page is made while the session still holds the result; the cookie is then added to this
  // same response.
  WebResponse response = endPage(session);
  // A test's quiz stays with this browser for its review once the test is closed.
  if (session.testQuiz || session.result.rateHidden) keepTest(response, session, request);
  // Without mistakes to go over, the session ends with the quiz.
  if (session.mistakes.isEmpty()) sessions_.end(session.token);
  return response;
}

// The hidden rate is checked first, so neither the rate nor the mistakes are handed to a page
// while the teacher keeps them back.
WebResponse WebQuiz::endPage(const WebSession& session) const {
  // A test not closed yet has no rate and no mistakes to tell.
  if (session.result.rateHidden) return page(WebPages::testEnd(session.bookName));
  return page(
      WebPages::end(session.bookName, rateOf(session.result.rate), session.mistakes, session.csrf));
}

// Needs the verdict of the review's last answer, so the session's verdict must stay untouched
// until the learner goes on to the quiz.
WebResponse WebQuiz::reviewEndPage(const WebSession& session) const {
  // The server's counts of the review's answers, told with the last verdict.
  return page(WebPages::reviewEnd(
      session.bookName, rateOf(quizRate(session.verdict.rightCount, session.verdict.wrongCount)),
      session.mistakes, session.csrf));
}

// The lock is held during the call to the server, so the second request of a double click waits,
// finds the phase already at Feedback and changes nothing.
WebResponse WebQuiz::answer(const WebRequest& request) {
  std::shared_ptr<WebSession> session = sessionOf(request);
  if (!session) return redirect(QStringLiteral("/"));
  std::lock_guard lock(session->mutex);
  if (!csrfMatches(*session, request))
    return page(WebPages::error(QStringLiteral("期限切れ"), kExpired), 403);
  bool placeOk = false;
  bool choiceOk = false;
  const int place = request.field(QStringLiteral("place")).toInt(&placeOk);
  const int choice = request.field(QStringLiteral("choice")).toInt(&choiceOk);
  // The range protects the later use of the choice as a button position; a text that is no number
  // is refused here as well.
  if (!placeOk || !choiceOk || choice < 1 || choice > 3)
    return page(WebPages::error(QStringLiteral("エラー"), kBadRequest), 400);

  if (session->phase == Phase::Question) {
    // An answer to a question no longer on screen (a second click, an old
    // tab, the back button) records nothing; the quiz page shows where it is.
    if (!session->shown || session->shown->place != place) return redirect(QStringLiteral("/quiz"));
    // Measured with the steady clock, which a change of the system time does not affect. The clamp
    // below keeps the value between 0 and 1e8 seconds, a little over three years.
    const double seconds = std::chrono::duration<double>(Clock::now() - session->shownAt).count();
    ConnectionPool::Lease lease = pool_.borrow();
    Classroom::Verdict verdict;
    try {
      verdict = lease.client().answer(session->quiz, place, choice, std::clamp(seconds, 0.0, 1e8));
    } catch (const ServerError& error) {
      // The server is not waiting for this question, so the quiz page asks it again where the quiz
      // stands.
      if (error.serverCause() == ServerCause::NotAsked) return redirect(QStringLiteral("/quiz"));
      if (error.serverCause() == ServerCause::TestClosed) {
        // The quiz can go no further; its recorded answers are reviewed at
        // the name's next login, as a finished test's are.
        WebResponse closed = page(WebPages::testClosed(session->bookName), 409);
        // Must read the quiz's token before the session is given up; afterwards the cookie is what
        // still leads to this test.
        keepTest(closed, *session, request);
        sessions_.end(session->token);
        return closed;
      }
      throw;
    }
    // Kept in the session, so the feedback page can be reloaded without asking the server again.
    session->verdict = verdict;
    // Once one answer was merely recorded, the quiz counts as a test until begin resets it, and
    // questionOrEnd keeps it for its review.
    session->testQuiz = session->testQuiz || verdict.recordedOnly;
    // A test's answer has no verdict: it is nobody's mistake to go over yet.
    if (!verdict.recordedOnly && !verdict.right)
      session->mistakes.append(
          {*session->shown, verdict.answerPos, verdict.chosenPos, verdict.explanation});
    session->phase = Phase::Feedback;
  } else if (session->phase == Phase::Practice && place == session->practiceIndex + 1) {
    // The right position is known from the quiz's verdict, so the practice needs no server. It
    // fits because the question is shown with the same arrangement of buttons.
    const WebMistake& mistake = session->mistakes[session->practiceIndex];
    session->practiceRight = choice == mistake.answerPos;
    if (session->practiceRight) ++session->practiceRightCount;
    session->phase = Phase::PracticeFeedback;
  }
  // A request that fits neither phase also ends here without changing anything, and the quiz page
  // shows the current state.
  return redirect(QStringLiteral("/quiz"));
}

// Moves on from a page that waits for the learner: a verdict, a test's review, a practice verdict
// or the end of 今日の復習. In any other phase, as after a second click, it just redirects.
WebResponse WebQuiz::next(const WebRequest& request) {
  std::shared_ptr<WebSession> session = sessionOf(request);
  if (!session) return redirect(QStringLiteral("/"));
  std::lock_guard lock(session->mutex);
  if (!csrfMatches(*session, request))
    return page(WebPages::error(QStringLiteral("期限切れ"), kExpired), 403);
  if (session->phase == Phase::Feedback) {
    session->phase = Phase::Question;
  } else if (session->phase == Phase::TestReview) {
    ++session->testReviewIndex;
    if (session->testReviewIndex >= session->testReviews.size()) {
      session->testReviews.clear();
      // start has already prepared one of the two: an offer still waiting in dueReview, or a quiz
      // whose first question comes next.
      session->phase = session->dueReview ? Phase::ReviewOffer : Phase::Question;
    }
  } else if (session->phase == Phase::PracticeFeedback) {
    // With two mistakes the index goes from 0 to 1 and the practice continues; from 1 to 2 it
    // reaches the size and the practice ends.
    ++session->practiceIndex;
    session->phase =
        session->practiceIndex < session->mistakes.size() ? Phase::Practice : Phase::PracticeEnd;
  } else if (session->phase == Phase::ReviewEnd) {
    ConnectionPool::Lease lease = pool_.borrow();
    // When the server refuses the quiz, the phase stays ReviewEnd, so the form there can be sent
    // again.
    if (std::optional<WebResponse> refused = startQuiz(*session, lease.client())) return *refused;
  }
  return redirect(QStringLiteral("/quiz"));
}

WebResponse WebQuiz::practice(const WebRequest& request) {
  std::shared_ptr<WebSession> session = sessionOf(request);
  if (!session) return redirect(QStringLiteral("/"));
  std::lock_guard lock(session->mutex);
  if (!csrfMatches(*session, request))
    return page(WebPages::error(QStringLiteral("期限切れ"), kExpired), 403);
  // Starts from the quiz's end page alone. A repeated click finds the phase already at Practice
  // and does not set the count back.
  if (session->phase == Phase::End && !session->mistakes.isEmpty()) {
    session->phase = Phase::Practice;
    session->practiceIndex = 0;
    session->practiceRightCount = 0;
  }
  return redirect(QStringLiteral("/quiz"));
}

// Gives nothing for a session that is not found, which callers must check. They must also lock the
// session's mutex before using it.
std::shared_ptr<WebSession> WebQuiz::sessionOf(const WebRequest& request) {
  return sessions_.find(request.sessionCookie);
}

// The POST handlers call this under the session's lock and before they change anything in it.
bool WebQuiz::csrfMatches(const WebSession& session, const WebRequest& request) const {
  const QByteArray sent = request.field(QStringLiteral("csrf")).toLatin1();
  if (sent.size() != session.csrf.size()) return false;
  // Compared in full whatever the first difference, so timing tells nothing.
  unsigned char difference = 0;
  // Each pair of bytes is XORed and the results are gathered with OR, so a single differing bit
  // anywhere leaves a value other than zero.
  for (qsizetype i = 0; i < sent.size(); ++i)
    difference |= static_cast<unsigned char>(sent[i] ^ session.csrf[i]);
  return difference == 0;
}

// Allows loginsPerMinute attempts per address in any sliding minute. With a limit of 3 and
// attempts at 0, 10 and 20 seconds, one at 30 is refused; at 61 the first has expired and the next
// is allowed.
bool WebQuiz::loginAllowed(const QString& peer) {
  const auto now = Clock::now();
  std::lock_guard lock(loginMutex_);
  // Addresses that never return would otherwise stay in the table for good. The newest attempt is
  // at the back, so if that one is over a minute old, the whole entry can go.
  if (logins_.size() > 10000) {
    for (auto it = logins_.begin(); it != logins_.end();) {
      if (it.value().empty() || now - it.value().back() > std::chrono::minutes(1))
        it = logins_.erase(it);
      else
        ++it;
    }
  }
  // Creates an empty list for a new address. Attempts are stored in order of time, so the expired
  // ones are all at the front.
  std::deque<Clock::time_point>& times = logins_[peer];
  while (!times.empty() && now - times.front() > std::chrono::minutes(1)) times.pop_front();
  // A refused attempt is not recorded, so trying again while blocked does not lengthen the wait.
  if (int(times.size()) >= options_.loginsPerMinute) return false;
  times.push_back(now);
  return true;
}

WebResponse WebQuiz::page(const QString& html, int status) const {
  WebResponse response;
  response.status = status;
  response.body = html.toUtf8();
  return response;
}

WebResponse WebQuiz::redirect(const QString& location) const {
  // 303: the browser follows with a GET, so a reload never sends the form again.
  WebResponse response;
  response.status = 303;
  response.headers.append(std::pair<QByteArray, QByteArray>("Location", location.toUtf8()));
  // A body with a link for a client that does not follow the redirect by itself.
  response.body =
      Html::page(
          QStringLiteral("移動"),
          QStringLiteral("<p><a href=\"%1\">次のページへ</a></p>\n").arg(Html::escape(location)))
          .toUtf8();
  return response;
}

// Builds on the cookie the browser sent with this request, because the list of tests is kept
// nowhere in the session. The user number goes along so that start can tell whose test it is at a
// shared browser.
void WebQuiz::keepTest(WebResponse& response, const WebSession& session,
                       const WebRequest& request) const {
  setTestsCookie(response, TestCookie::added(TestCookie::decode(request.testsCookie),
                                             {session.quiz, session.userId, session.bookName}));
}

void WebQuiz::setTestsCookie(WebResponse& response, const QList<TestQuiz>& tests) const {
  response.headers.append(std::pair<QByteArray, QByteArray>(
      "Set-Cookie", TestCookie::header(tests, options_.secureCookie)));
}

// Has no expiry, so the browser drops it at the end of its own session. HttpOnly hides it from
// scripts, and SameSite=Strict keeps it out of requests that come from other sites.
void WebQuiz::setCookie(WebResponse& response, const QByteArray& token) const {
  QByteArray cookie =
      QByteArray(kSessionCookie) + '=' + token + "; Path=/; HttpOnly; SameSite=Strict";
  // Left to an option because browsers do not accept a Secure cookie over plain HTTP, and each
  // request would then arrive without its session.
  if (options_.secureCookie) cookie += "; Secure";
  response.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", cookie));
}

void WebQuiz::addSecurityHeaders(WebResponse& response) const {
  // Scripts and styles load from the service's own address alone, and inline ones do not run, so
  // new code belongs in the files under /static/. Whatever is not listed falls under default-src
  // 'none'; a script that fetches data, for instance, would need connect-src added.
  response.headers.append(std::pair<QByteArray, QByteArray>(
      "Content-Security-Policy",
      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
      "form-action 'self'; base-uri 'none'; frame-ancestors 'none'"));
  response.headers.append(std::pair<QByteArray, QByteArray>("X-Content-Type-Options", "nosniff"));
  response.headers.append(std::pair<QByteArray, QByteArray>("Referrer-Policy", "no-referrer"));
  // Never from the cache: the back button shows where the quiz really is.
  response.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
}
