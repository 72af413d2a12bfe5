#include "ClassroomSession.h"

#include <algorithm>

#include "AppContext.h"
#include "Arrangement.h"
#include "Boxes.h"
#include "ClassroomClient.h"
#include "FormReview.h"
#include "PublishedBookDialog.h"
#include "Rate.h"
#include "ServerError.h"
#include "ServerQuizSource.h"

namespace {

// Refusals that finishing the same quiz again would meet again: such a quiz
// can never be stored and is not kept.
bool neverStorable(const ServerError& error) {
  return error.serverCause() == ServerCause::UnknownQuiz ||
         error.serverCause() == ServerCause::QuizNotAnswered ||
         error.serverCause() == ServerCause::TestTaken;
}

const QString kNotStored = QStringLiteral("結果をサーバーに保存できませんでした。\n");

// The review's rows as the answered questions the review window lists.
QList<AnsweredQuestion> answeredOf(const QList<Classroom::ReviewRow>& rows) {
  QList<AnsweredQuestion> answered;
  for (const Classroom::ReviewRow& row : rows) {
    AnsweredQuestion answer;
    answer.shown = {row.place, rows.size(), row.questionId, row.question, row.buttons};
    answer.verdict = {row.chosenPos, arrangement(row.answerPos), row.explanation};
    answered.append(answer);
  }
  return answered;
}

}  // namespace

ClassroomSession::ClassroomSession(AppContext& ctx, QString connectionString)
    : ClassroomSession(ctx, connectionString, PendingQuizzes::forConnection(connectionString)) {}

ClassroomSession::ClassroomSession(AppContext& ctx, QString connectionString,
                                   PendingQuizzes pending)
    : ctx_(ctx),
      connectionString_(connectionString),
      pending_(std::move(pending)),
      tests_(TestQuizzes::forConnection(connectionString)) {}

ClassroomSession::~ClassroomSession() = default;

ClassroomClient& ClassroomSession::client() {
  if (!client_) client_ = std::make_unique<ClassroomClient>(connectionString_);
  return *client_;
}

bool ClassroomSession::bookHasQuestions() {
  for (const Classroom::PublishedBook& book : client().listBooks())
    if (book.name == ctx_.book().name()) return book.questionCount > 0;
  // Taken off the server after it was chosen.
  throw ServerError(ServerCause::UnknownBook, ctx_.book().name());
}

qint64 ClassroomSession::userIdFor(const QString& name) { return client().registerUser(name); }

void ClassroomSession::chooseBook(QWidget* parent) {
  const QList<Classroom::PublishedBook> books = client().listBooks();
  if (books.isEmpty()) {
    Boxes::error(ctx_.dialogs(), parent, QStringLiteral("公開されている問題集がありません。"));
    return;
  }
  const std::optional<QString> chosen = PublishedBookDialog::choose(
      parent, books, ctx_.book().published() ? ctx_.book().name() : QString());
  if (!chosen) return;
  ctx_.book().setPublished(*chosen);
  ctx_.book().show(*chosen, true);
}

std::unique_ptr<QuizSource> ClassroomSession::startQuiz() {
  started_.reset();
  const Classroom::QuizStart start = client().startQuiz(ctx_.currentUserId(), ctx_.book().name());
  started_ = start.token;
  startedTest_ = {start.token, ctx_.currentUserId(), ctx_.book().name()};
  return std::make_unique<ServerQuizSource>(client(), start.token);
}

std::optional<TFormQ::DueReview> ClassroomSession::startReview(int limit) {
  const std::optional<Classroom::QuizStart> start =
      client().startReview(ctx_.currentUserId(), ctx_.book().name(), limit);
  if (!start) return std::nullopt;
  return TFormQ::DueReview{std::make_unique<ServerQuizSource>(client(), start->token),
                           start->questionCount};
}

std::optional<StoreError> ClassroomSession::finishPending() {
  QList<QUuid> tokens;
  try {
    tokens = pending_.load();
  } catch (const StoreError& error) {
    return error;  // left as it is, for a program that can read it
  }
  for (const QUuid& token : std::as_const(tokens)) {
    try {
      client().finish(token);
    } catch (const ServerError& error) {
      if (!neverStorable(error)) return error;
    } catch (const StoreError& error) {
      return error;
    }
    try {
      pending_.remove(token);
    } catch (const StoreError&) {
      // Still listed: finishing it again stores nothing twice.
    }
  }
  return std::nullopt;
}

TFormQ::StoredElsewhere ClassroomSession::finishQuiz(const QuizModel& quiz) {
  // A test's answers have no verdicts here: its rate is the server's to tell.
  TFormQ::StoredElsewhere stored{
      quiz.verdictsHidden() ? 0 : quiz.rate(), {}, quiz.verdictsHidden()};
  if (!started_) return stored;
  const QUuid token = *std::exchange(started_, std::nullopt);
  // Older results first, so the server stores them in the order they were made.
  finishPending();
  // Listed before it is finished, so that a kill while finishing loses nothing.
  std::optional<StoreError> keepError;
  try {
    pending_.add(token);
  } catch (const StoreError& error) {
    keepError = error;
  }
  // A test's token is kept for its review once the teacher closes the test.
  std::optional<StoreError> testKeepError;
  if (quiz.verdictsHidden()) {
    try {
      tests_.add(startedTest_);
    } catch (const StoreError& error) {
      testKeepError = error;
    }
  }
  try {
    const Classroom::Result result = client().finish(token);
    stored.rate = result.rate;
    stored.rateHidden = result.rateHidden;
    try {
      pending_.remove(token);
    } catch (const StoreError&) {
      // Finishing it again at the next chance stores nothing twice.
    }
    if (testKeepError)
      stored.trouble = QStringLiteral(
                           "テストの見直しのための記録を残せませんでした。"
                           "先生がテストを締め切っても、このコンピューターでは見直しを"
                           "表示できません。\n") +
                       testKeepError->message();
    return stored;
  } catch (const StoreError& error) {
    stored.trouble = kNotStored + error.message();
    const auto* serverError = dynamic_cast<const ServerError*>(&error);
    if (serverError && neverStorable(*serverError)) {
      try {
        pending_.remove(token);
      } catch (const StoreError&) {
      }
      try {
        tests_.remove(token);  // never stored: nothing to review
      } catch (const StoreError&) {
      }
    } else if (!keepError) {
      stored.trouble += QStringLiteral(
          "\n\n結果は預かりました。次に結果を保存するとき、またはコルベラを次に起動したときに"
          "サーバーに保存します。");
    } else {
      stored.trouble +=
          QStringLiteral("\n\n結果を預けることもできませんでした (%1)。").arg(keepError->message());
    }
  }
  return stored;
}

void ClassroomSession::loggedIn(QWidget* parent) {
  QList<TestQuiz> kept;
  try {
    kept = tests_.load();
  } catch (const StoreError&) {
    return;  // left as it is, for a program that can read it
  }
  for (const TestQuiz& test : std::as_const(kept)) {
    // Another learner's quiz is theirs to review.
    if (test.userId != ctx_.currentUserId()) continue;
    QList<Classroom::ReviewRow> rows;
    try {
      rows = client().review(test.token);
    } catch (const ServerError& error) {
      if (error.serverCause() == ServerCause::TestNotClosed) continue;
      // Gone from the server (its book taken off): there is nothing to review.
      if (error.serverCause() != ServerCause::UnknownQuiz) return;
    } catch (const StoreError&) {
      return;
    }
    if (!rows.isEmpty()) {
      TFormReview review(parent);
      review.showTestReview(test.bookName, answeredOf(rows), rateText(reviewRate(rows)));
      review.exec();
    }
    try {
      tests_.remove(test.token);
    } catch (const StoreError&) {
      // Shown again at the next login.
    }
  }
}
