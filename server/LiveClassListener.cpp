#include "LiveClassListener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <optional>

#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"

using namespace Live;

namespace {

#define MSECS(column) "(extract(epoch FROM " column ") * 1000)::bigint"

QDateTime timeAt(const PgResult& rows, int row, int column) {
  return QDateTime::fromMSecsSinceEpoch(rows.toInt(row, column));
}

// "{1,2,3}", for an array parameter.
PgValue numberArray(const QList<qint64>& numbers) {
  QStringList texts;
  for (const qint64 number : numbers) texts.append(QString::number(number));
  return QStringLiteral("{%1}").arg(texts.join(QLatin1Char(','))).toUtf8();
}

QList<BookQuestion> readBook(PgConnection& connection, const QString& bookName) {
  const PgResult rows = connection.exec(
      "SELECT \"QuestionID\", \"Question\", \"Mistake1\", \"Mistake2\""
      " FROM korubera_report.\"Questions\" WHERE \"BookName\" = $1 ORDER BY \"QuestionID\"",
      {pgText(bookName)});
  QList<BookQuestion> questions;
  for (int row = 0; row < rows.rows(); ++row)
    questions.append({rows.toInt(row, 0), rows.text(row, 1), rows.text(row, 2), rows.text(row, 3)});
  return questions;
}

// The quizzes of the book started since `since` (or only those of `only`),
// each with its answers after the last place `known` holds of it: all of
// its answers when there is no `known` state or it holds none of the quiz.
QList<Quiz> readQuizzes(PgConnection& connection, const QString& bookName, const QDateTime& since,
                        const ClassState* known = nullptr,
                        const std::optional<QSet<qint64>>& only = std::nullopt) {
  QList<qint64> knownIds, knownPlaces;
  if (known) {
    const QList<qint64> ids = only ? only->values() : known->quizzes().keys();
    for (const qint64 id : ids) {
      knownIds.append(id);
      knownPlaces.append(known->lastPlace(id));
    }
  }
  const QList<PgValue> params = {pgText(bookName), pgInt(since.toMSecsSinceEpoch()),
                                 only ? numberArray(only->values()) : PgValue(),
                                 numberArray(knownIds), numberArray(knownPlaces)};
  const char* filter =
      " WHERE \"BookName\" = $1 AND \"Started\" >= to_timestamp($2::bigint / 1000.0)"
      " AND ($3::bigint[] IS NULL OR \"QuizID\" = ANY($3::bigint[]))";
  static const QByteArray quizColumns =
      "SELECT \"QuizID\", \"UserName\", " MSECS("\"Started\"") ", \"QuestionCount\", \"Rate\""
      " FROM korubera_report.\"LiveQuizzes\"";
  const PgResult quizRows = connection.exec((quizColumns + filter).constData(), params.mid(0, 3));
  QHash<qint64, Quiz> quizzes;
  for (int row = 0; row < quizRows.rows(); ++row) {
    Quiz quiz;
    quiz.quizId = quizRows.toInt(row, 0);
    quiz.userName = quizRows.text(row, 1);
    quiz.started = timeAt(quizRows, row, 2);
    quiz.questionCount = static_cast<int>(quizRows.toInt(row, 3));
    if (!quizRows.isNull(row, 4)) quiz.rate = quizRows.toDouble(row, 4);
    quizzes.insert(quiz.quizId, quiz);
  }
  // Only the answers after the last place known of each quiz.
  static const QByteArray answerColumns =
      "SELECT \"QuizID\", \"Place\", \"QuestionID\", \"Question\", \"ChosenAnswer\", \"IsRight\", "
      MSECS("\"Answered\"") " FROM korubera_report.\"LiveAnswers\""
      " LEFT JOIN unnest($4::bigint[], $5::bigint[]) AS k(quiz, place) ON k.quiz = \"QuizID\"";
  const PgResult answerRows = connection.exec(
      (answerColumns + filter + " AND \"Place\" > coalesce(k.place, 0)").constData(), params);
  for (int row = 0; row < answerRows.rows(); ++row) {
    // A quiz started between the two readings is read at its own
    // announcement or at the next renewal.
    const auto quiz = quizzes.find(answerRows.toInt(row, 0));
    if (quiz == quizzes.end()) continue;
    quiz->answers.insert(
        static_cast<int>(answerRows.toInt(row, 1)),
        {answerRows.toInt(row, 2), answerRows.text(row, 3), answerRows.text(row, 4),
         answerRows.toBool(row, 5), timeAt(answerRows, row, 6)});
  }
  return quizzes.values();
}

}  // namespace

LiveClassListener::LiveClassListener(QString connectionString, QString bookName, QDateTime since,
                                     QObject* parent)
    : QObject(parent),
      connectionString_(std::move(connectionString)),
      bookName_(std::move(bookName)),
      since_(std::move(since)) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &LiveClassListener::connectAndRead);
  watch_.setSingleShot(true);
  connect(&watch_, &QTimer::timeout, this, &LiveClassListener::renewWatch);
}

LiveClassListener::~LiveClassListener() {
  if (!connection_) return;
  try {
    connection_->exec("SELECT korubera_api.unwatch_live($1)",
                      {pgText(watcher_.toString(QUuid::WithoutBraces))});
  } catch (const ServerError&) {
    // The watch ends by itself when it is not renewed.
  }
}

void LiveClassListener::start() { connectAndRead(); }

bool LiveClassListener::connected() const { return connection_ && connection_->isOpen(); }

QDateTime LiveClassListener::serverNow() const {
  return QDateTime::currentDateTime().addMSecs(clockOffsetMs_);
}

void LiveClassListener::connectAndRead() {
  try {
    auto fresh = std::make_unique<PgConnection>(connectionString_);
    ServerSchema::requireKnownVersion(*fresh);
    // Listening before reading: what is recorded meanwhile is announced.
    fresh->exec("LISTEN korubera_live");
    fresh->exec("SELECT korubera_api.watch_live($1, $2)",
                {pgText(bookName_), pgText(watcher_.toString(QUuid::WithoutBraces))});
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 server = fresh->exec("SELECT " MSECS("clock_timestamp()")).toInt(0, 0);
    clockOffsetMs_ = server - (before + QDateTime::currentMSecsSinceEpoch()) / 2;
    state_.reset(readBook(*fresh, bookName_), readQuizzes(*fresh, bookName_, since_));
    ++fullReadings_;
    connection_ = std::move(fresh);
  } catch (const ServerError& error) {
    drop(error.message());
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(connection_->socket(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this,
          &LiveClassListener::readAnnouncements);
  // Answers recorded while the watch was being set up were neither
  // announced nor, perhaps, committed at the full reading: the first
  // renewal comes soon.
  watch_.start(std::chrono::seconds(1));
  const bool wasDown = !problem_.isEmpty();
  problem_.clear();
  if (wasDown) emit connectionChanged();
  emit changed();
  // Announcements that arrived during the reading are waiting in libpq
  // already; the socket will not tell of them again.
  readAnnouncements();
}

QSet<qint64> LiveClassListener::announcedQuizzes() {
  QSet<qint64> quizzes;
  for (const PgNotification& note : connection_->takeNotifications()) {
    if (note.channel != QLatin1String(kChannel)) continue;
    const QJsonObject payload = QJsonDocument::fromJson(note.payload.toUtf8()).object();
    if (payload.value(QLatin1String("book")).toString() == bookName_)
      quizzes.insert(payload.value(QLatin1String("quiz")).toInteger());
  }
  return quizzes;
}

void LiveClassListener::readAnnouncements() {
  if (!connection_) return;
  try {
    // Reading the quizzes takes calls, during which more may be announced.
    for (QSet<qint64> quizzes = announcedQuizzes(); !quizzes.isEmpty();
         quizzes = announcedQuizzes()) {
      state_.update(readQuizzes(*connection_, bookName_, since_, &state_, quizzes));
      emit changed();
    }
  } catch (const ServerError& error) {
    drop(error.message());
  }
}

void LiveClassListener::renewWatch() {
  if (!connection_) return;
  try {
    connection_->exec("SELECT korubera_api.watch_live($1, $2)",
                      {pgText(bookName_), pgText(watcher_.toString(QUuid::WithoutBraces))});
    // What changed without an announcement (a client that stopped between
    // recording an answer and announcing it) is read here; what is known
    // already is not read again.
    state_.update(readQuizzes(*connection_, bookName_, since_, &state_));
    emit changed();
  } catch (const ServerError& error) {
    drop(error.message());
    return;
  }
  watch_.start(renewalInterval_);
}

void LiveClassListener::drop(const QString& cause) {
  // Called from the notifier's own signal: it goes once that has returned.
  if (notifier_) {
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
  }
  connection_.reset();
  watch_.stop();
  problem_ = cause;
  emit connectionChanged();
  retry_.start(retryInterval_);
}
