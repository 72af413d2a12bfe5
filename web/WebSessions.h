#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "ClassroomClient.h"

// A question answered wrong, kept for the review and the practice that
// follows the quiz (the practice stores nothing).
struct WebMistake {
  Classroom::Question shown;
  int answerPos = 0;
  int chosenPos = 0;
  QString explanation;
};

// One browser's quiz. Its mutex serialises the requests of one browser, so a
// double click or two tabs are answered one after the other.
struct WebSession {
  enum class Phase {
    NoQuiz,
    TestReview,   // the reviews of closed tests, shown at login before the quiz
    ReviewOffer,  // 今日の復習 offered before the quiz
    Question,
    Feedback,
    End,
    Practice,
    PracticeFeedback,
    PracticeEnd,
    ReviewEnd  // 今日の復習 answered; the quiz follows
  };

  std::mutex mutex;
  QByteArray token;  // the cookie's value
  QByteArray csrf;   // every form carries it back
  std::chrono::steady_clock::time_point lastUse;
  int quizzesStarted = 0;

  Phase phase = Phase::NoQuiz;
  QString bookName;
  QString userName;  // as registered, shown on the quiz's pages
  qint64 userId = 0;
  bool testQuiz = false;  // its answers were only recorded: kept for the review
  // 今日の復習 started on the server and offered, until the learner answers
  // the offer.
  std::optional<Classroom::QuizStart> dueReview;
  // The quiz on screen is 今日の復習: never finished, since it stores no result.
  bool reviewing = false;
  QUuid quiz;
  int questionCount = 0;
  // The question on screen and when it was first shown, for the seconds taken.
  std::optional<Classroom::Question> shown;
  std::chrono::steady_clock::time_point shownAt;
  // The last verdict, for the feedback page.
  Classroom::Verdict verdict;
  Classroom::Result result;
  QList<WebMistake> mistakes;
  // The closed tests' reviews to show before the quiz, and the one on screen.
  QList<std::pair<QString, QList<Classroom::ReviewRow>>> testReviews;
  int testReviewIndex = 0;
  // The practice: the mistake on screen, its verdict, and the counts.
  int practiceIndex = 0;
  bool practiceRight = false;
  int practiceRightCount = 0;
};

// The sessions of every browser, each under a random token. Bounded in
// number; a session unused for `idle` is forgotten.
class WebSessions {
 public:
  WebSessions(std::chrono::seconds idle, int maxSessions);

  // The session of `token`, when it is known and still alive.
  std::shared_ptr<WebSession> find(const QByteArray& token);
  // A new session; none when the limit is reached by live sessions.
  std::shared_ptr<WebSession> create();
  void end(const QByteArray& token);

  // 32 random bytes from the system's source, hex-encoded.
  static QByteArray randomToken();

 private:
  void dropIdle(std::chrono::steady_clock::time_point now);

  std::chrono::seconds idle_;
  int maxSessions_;
  std::mutex mutex_;
  QHash<QByteArray, std::shared_ptr<WebSession>> sessions_;
};
