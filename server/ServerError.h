#pragma once

#include <QString>

#include "StoreError.h"

// Why a call to the classroom server failed, for callers and tests that must
// tell failures apart; the Japanese message is for people.
enum class ServerCause {
  // Reaching the server.
  BadConnectionString,  // the connection string cannot be read, or holds a password
  Unreachable,          // no server answers there (refused, no such host, no reply in time)
  LoginRefused,         // the server answered and refused the login (role, password, pg_hba)
  PermissionDenied,     // logged in, but the role may not do this
  SchemaTooOld,         // the server's database is not set up, or set up by an older program
  SchemaTooNew,         // set up by a newer program than this one
  ConnectionLost,       // the connection broke or the server stopped answering during a call
  // Refusals of the quiz's rules.
  UnknownBook,      // no published book of that name
  EmptyBook,        // the published book has no questions
  UnknownQuiz,      // no quiz with that token
  NotAsked,         // an answer to a question that is not the one being asked
  NoSuchButton,     // a button position other than 1, 2 or 3
  QuizNotAnswered,  // finishing before every question is answered
  TooLong,          // a name or text too long for its column
  UnknownUser,      // no user with that number
  BadValue,         // a value the server refuses (seconds, rows of a book)
  NameRefused,      // a name with a control character, a direction mark or no code page 932 form
  LimitReached,  // a limit of the server (users or quizzes per login and hour, unfinished quizzes)
  Busy,          // the server gave up waiting for a lock or for the statement
  // Tests ("テストとして出題").
  TestTaken,      // the user name has finished a quiz of this test already
  TestNotClosed,  // no review before the teacher closes the test
  TestClosed,     // the test was closed before this answer
  NoOpenTest,     // the book is not being given as a test
  // Anything else the server reports.
  Server,
};

// The error of the classroom server. It is a StoreError (cause
// StoreCause::Other, or the nearest store cause), so the windows show it as
// they show every store error; serverCause() tells the server's reason.
class ServerError : public StoreError {
 public:
  // `detail`, when given, follows the standard wording of `cause`.
  ServerError(ServerCause cause, const QString& detail = {}, QString sqlState = {});

  ServerCause serverCause() const noexcept { return serverCause_; }
  // The SQLSTATE the server gave, when it gave one.
  const QString& sqlState() const noexcept { return sqlState_; }

 private:
  ServerCause serverCause_;
  QString sqlState_;
};

// The standard Japanese wording of a cause.
QString serverCauseText(ServerCause cause);
