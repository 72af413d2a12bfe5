#include "ClassroomSession.h"

#include "AppContext.h"
#include "Boxes.h"
#include "ClassroomClient.h"
#include "PublishedBookDialog.h"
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

}  // namespace

ClassroomSession::ClassroomSession(AppContext& ctx, QString connectionString)
    : ClassroomSession(ctx, connectionString, PendingQuizzes::forConnection(connectionString)) {}

ClassroomSession::ClassroomSession(AppContext& ctx, QString connectionString,
                                   PendingQuizzes pending)
    : ctx_(ctx), connectionString_(std::move(connectionString)), pending_(std::move(pending)) {}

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
  return std::make_unique<ServerQuizSource>(client(), start.token);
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
  try {
    const Classroom::Result result = client().finish(token);
    stored.rate = result.rate;
    stored.rateHidden = result.rateHidden;
    try {
      pending_.remove(token);
    } catch (const StoreError&) {
      // Finishing it again at the next chance stores nothing twice.
    }
    return stored;
  } catch (const StoreError& error) {
    stored.trouble = kNotStored + error.message();
    const auto* serverError = dynamic_cast<const ServerError*>(&error);
    if (serverError && neverStorable(*serverError)) {
      try {
        pending_.remove(token);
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
