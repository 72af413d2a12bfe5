#include "LiveClassListener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <utility>

#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"

using namespace Live;

namespace {

// Long enough that a class answering together is read a few times a
// second, short enough that an answer is shown well within a second.
constexpr std::chrono::milliseconds kGatherInterval{200};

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

// The quizzes of the book started since `since`, each with its answers
// after the last place `known` holds of it: all of its answers when there
// is no `known` state or it holds none of the quiz. A quiz `known` holds as
// finished is left out: it changes no more. One query: a quiz comes with its
// answers, so none is missed or read without its quiz, and one reading
// costs one round trip.
QList<Quiz> readQuizzes(PgConnection& connection, const QString& bookName, const QDateTime& since,
                        const ClassState* known = nullptr) {
  QList<qint64> finishedIds, knownIds, knownPlaces;
  if (known) {
    for (auto quiz = known->quizzes().cbegin(); quiz != known->quizzes().cend(); ++quiz) {
      if (known->finished(quiz.key())) {
        finishedIds.append(quiz.key());
      } else {
        knownIds.append(quiz.key());
        knownPlaces.append(known->lastPlace(quiz.key()));
      }
    }
  }
  const PgResult rows = connection.exec(
      "SELECT q.\"QuizID\", q.\"UserName\", " MSECS("q.\"Started\"") ", q.\"QuestionCount\","
      " q.\"Rate\", a.\"Place\", a.\"QuestionID\", a.\"Question\", a.\"ChosenAnswer\","
      " a.\"IsRight\", " MSECS("a.\"Answered\"")
      " FROM korubera_report.\"LiveQuizzes\" q"
      " LEFT JOIN unnest($4::bigint[], $5::bigint[]) AS k(quiz, place) ON k.quiz = q.\"QuizID\""
      " LEFT JOIN korubera_report.\"LiveAnswers\" a"
      "   ON a.\"QuizID\" = q.\"QuizID\" AND a.\"Place\" > coalesce(k.place, 0)"
      " WHERE q.\"BookName\" = $1 AND q.\"Started\" >= to_timestamp($2::bigint / 1000.0)"
      " AND q.\"QuizID\" <> ALL($3::bigint[])",
      {pgText(bookName), pgInt(since.toMSecsSinceEpoch()), numberArray(finishedIds),
       numberArray(knownIds), numberArray(knownPlaces)});
  QHash<qint64, Quiz> quizzes;
  for (int row = 0; row < rows.rows(); ++row) {
    const qint64 quizId = rows.toInt(row, 0);
    auto quiz = quizzes.find(quizId);
    if (quiz == quizzes.end()) {
      quiz = quizzes.insert(quizId, {});
      quiz->quizId = quizId;
      quiz->userName = rows.text(row, 1);
      quiz->started = timeAt(rows, row, 2);
      quiz->questionCount = static_cast<int>(rows.toInt(row, 3));
      if (!rows.isNull(row, 4)) quiz->rate = rows.toDouble(row, 4);
    }
    if (rows.isNull(row, 5)) continue;  // no answer after the known ones
    quiz->answers.insert(static_cast<int>(rows.toInt(row, 5)),
                         {rows.toInt(row, 6), rows.text(row, 7), rows.text(row, 8),
                          rows.toBool(row, 9), timeAt(rows, row, 10)});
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
  gather_.setSingleShot(true);
  gather_.setInterval(kGatherInterval);
  connect(&gather_, &QTimer::timeout, this, &LiveClassListener::readChanges);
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

std::chrono::milliseconds LiveClassListener::gatherInterval() const {
  return gather_.intervalAsDuration();
}

void LiveClassListener::setGatherInterval(std::chrono::milliseconds interval) {
  gather_.setInterval(interval);
}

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
          &LiveClassListener::takeAnnouncements);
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
  takeAnnouncements();
}

void LiveClassListener::takeAnnouncements() {
  if (!connection_) return;
  try {
    for (const PgNotification& note : connection_->takeNotifications()) {
      if (note.channel != QLatin1String(kChannel)) continue;
      const QJsonObject payload = QJsonDocument::fromJson(note.payload.toUtf8()).object();
      if (payload.value(QLatin1String("book")).toString() == bookName_) announced_ = true;
    }
  } catch (const ServerError& error) {
    drop(error.message());
    return;
  }
  if (announced_ && !gather_.isActive()) gather_.start();
}

void LiveClassListener::readChanges() {
  if (!connection_) return;
  const bool prompted = std::exchange(announced_, false);
  bool news = false;
  try {
    news = state_.update(readQuizzes(*connection_, bookName_, since_, &state_));
    ++changeReadings_;
  } catch (const ServerError& error) {
    drop(error.message());
    return;
  }
  if (news) emit changed();
  // An answer recorded within 100 ms after an announcement was left to it
  // and may have committed after this reading began: the next reading,
  // later than those 100 ms, brings it. While the class keeps answering,
  // the listener thus reads once a gathering interval.
  if (prompted || news) gather_.start();
  // What was announced during the reading is waiting in libpq, and the
  // socket will not tell of it again.
  takeAnnouncements();
}

void LiveClassListener::renewWatch() {
  if (!connection_) return;
  try {
    connection_->exec("SELECT korubera_api.watch_live($1, $2)",
                      {pgText(bookName_), pgText(watcher_.toString(QUuid::WithoutBraces))});
    // What changed without an announcement (a client that stopped between
    // recording an answer and announcing it) is read here; what is known
    // already is not read again.
    if (state_.update(readQuizzes(*connection_, bookName_, since_, &state_))) emit changed();
  } catch (const ServerError& error) {
    drop(error.message());
    return;
  }
  watch_.start(renewalInterval_);
  takeAnnouncements();  // those that came during its calls
}

void LiveClassListener::drop(const QString& cause) {
  // Called from the notifier's own signal: it goes once that has returned.
  if (notifier_) {
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
  }
  connection_.reset();
  watch_.stop();
  // The full reading after the reconnection brings what they announced.
  gather_.stop();
  announced_ = false;
  problem_ = cause;
  emit connectionChanged();
  retry_.start(retryInterval_);
}
