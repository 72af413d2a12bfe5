#pragma once

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

#include "FormQ.h"
#include "Login.h"
#include "PendingQuizzes.h"
#include "StoreError.h"
#include "TestQuizzes.h"

class AppContext;
class ClassroomClient;
class QWidget;

// The program in classroom mode ([Server] Connection set): the same windows,
// with the users, the books to choose from, the quiz and its result on the
// classroom server instead of the data folder. The login registers the name
// there; the main window's "問題集の選択" lists the published books; the quiz
// window asks the server for each question and verdict; at the end the
// server computes and stores the rate, and the window shows it. No row of
// Krecord.DB is written in this mode.
//
// The connection is made at the first call that needs it and again after it
// broke, so a server that was away is used again as soon as it is back.
class ClassroomSession : public UserRegistry {
 public:
  ClassroomSession(AppContext& ctx, QString connectionString);
  // With the file of pending quizzes given (for tests).
  ClassroomSession(AppContext& ctx, QString connectionString, PendingQuizzes pending);
  ~ClassroomSession() override;

  // UserRegistry: the current published book and the users on the server.
  bool bookHasQuestions() override;
  qint64 userIdFor(const QString& name) override;

  // "問題集の選択": the list of published books; the one chosen becomes the
  // current book. Throws StoreError.
  void chooseBook(QWidget* parent);

  // The quiz window's source: starts a quiz for the current user on the
  // current book. Throws StoreError.
  std::unique_ptr<QuizSource> startQuiz();
  // The quiz window's 今日の復習: a review on the server of at most `limit`
  // questions of the current book due for the current user by every answer
  // the server keeps of the user's quizzes and reviews of it, or none when
  // nothing is due. The server judges and keeps each answer as a review's
  // and stores no result. Throws StoreError.
  std::optional<TFormQ::DueReview> startReview(int limit);
  // The quiz window's result sink: finishes the quiz started last on the
  // server (after the quizzes still pending), or keeps it pending when the
  // server cannot be reached. Never throws.
  TFormQ::StoredElsewhere finishQuiz(const QuizModel& quiz);
  // Finishes the quizzes still pending, oldest first, and takes them out of
  // the pending file; stops at the first that fails for want of the server.
  // Never throws; the error that stopped it, if any.
  std::optional<StoreError> finishPending();

  // UserRegistry: at each login, the tests the user finished on this
  // computer whose teacher has closed them since: each one's review is shown
  // over `parent` once, then its token is forgotten. Tests still open are
  // kept without a word. Never throws: a server out of reach or an unreadable
  // file leaves every token kept for the next login.
  void loggedIn(QWidget* parent) override;

  PendingQuizzes& pending() { return pending_; }
  TestQuizzes& tests() { return tests_; }

 private:
  ClassroomClient& client();

  AppContext& ctx_;
  QString connectionString_;
  PendingQuizzes pending_;
  TestQuizzes tests_;
  std::unique_ptr<ClassroomClient> client_;
  std::optional<QUuid> started_;  // the quiz started last, until it is finished
  // Whether it is a test's, and for whom on which book (its review is the user's).
  TestQuiz startedTest_;
};
