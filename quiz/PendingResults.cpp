#include "PendingResults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>

#include "FieldValue.h"
#include "SafeFile.h"
#include "StoreError.h"

namespace {

const QString kDataFolderFile = QStringLiteral("Krecord.pending.json");
// Format 2 keeps each result's answers. A program that reads only format 1
// leaves such a file alone instead of storing the results without them.
constexpr int kFormat = 2;
// The lock is held only while the file is read and replaced.
constexpr int kLockWaitMs = 5000;

[[noreturn]] void unreadable(const QString& path, const QString& detail) {
  throwStoreError(path, StoreAction::Read, StoreCause::BadText, detail);
}

[[noreturn]] void badShape(const QString& path) {
  unreadable(path, QStringLiteral("預かった結果の形が正しくありません"));
}

QJsonObject toJson(const KeptAnswer& answer) {
  return {{QStringLiteral("questionNo"), answer.questionNo},
          {QStringLiteral("questionId"), answer.questionId},
          {QStringLiteral("question"), answer.question},
          {QStringLiteral("correct"), answer.correct},
          {QStringLiteral("mistake1"), answer.mistake1},
          {QStringLiteral("mistake2"), answer.mistake2},
          {QStringLiteral("choice"), int(answer.choice)},
          {QStringLiteral("button"), answer.button},
          {QStringLiteral("seconds"), answer.seconds}};
}

QJsonObject toJson(const FinishedQuiz& quiz) {
  QJsonArray answers;
  for (const KeptAnswer& answer : quiz.answers) answers.append(toJson(answer));
  return {{QStringLiteral("userId"), quiz.userId},
          {QStringLiteral("bookName"), quiz.bookName},
          {QStringLiteral("rate"), quiz.rate},
          {QStringLiteral("finishedAt"), FieldValue::dateTimeText(quiz.finishedAt)},
          {QStringLiteral("answers"), answers}};
}

KeptAnswer answerFromJson(const QJsonValue& entry, const QString& path) {
  const QJsonObject object = entry.toObject();
  const auto number = [&](const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) badShape(path);
    return value;
  };
  const auto text = [&](const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) badShape(path);
    return value.toString();
  };
  KeptAnswer answer;
  answer.questionNo = number("questionNo").toInteger();
  answer.questionId = number("questionId").toInteger();
  answer.question = text("question");
  answer.correct = text("correct");
  answer.mistake1 = text("mistake1");
  answer.mistake2 = text("mistake2");
  const qint64 choice = number("choice").toInteger(-1);
  answer.button = int(number("button").toInteger());
  answer.seconds = number("seconds").toDouble();
  if (choice < 0 || choice > 2 || answer.button < 1 || answer.button > 3) badShape(path);
  answer.choice = AnswerKind(choice);
  return answer;
}

FinishedQuiz fromJson(const QJsonValue& entry, const QString& path) {
  const QJsonObject object = entry.toObject();
  const QJsonValue userId = object.value(QStringLiteral("userId"));
  const QJsonValue bookName = object.value(QStringLiteral("bookName"));
  const QJsonValue rate = object.value(QStringLiteral("rate"));
  const QJsonValue answers = object.value(QStringLiteral("answers"));
  FinishedQuiz quiz;
  quiz.finishedAt =
      FieldValue::parseDateTime(object.value(QStringLiteral("finishedAt")).toString());
  if (!userId.isDouble() || !bookName.isString() || !rate.isDouble() ||
      !quiz.finishedAt.isValid() || !(answers.isUndefined() || answers.isArray()))
    badShape(path);
  quiz.userId = userId.toInteger();
  quiz.bookName = bookName.toString();
  quiz.rate = rate.toDouble();
  for (const QJsonValue& answer : answers.toArray()) quiz.answers << answerFromJson(answer, path);
  return quiz;
}

QByteArray toFileBytes(const QList<FinishedQuiz>& quizzes) {
  QJsonArray results;
  for (const FinishedQuiz& quiz : quizzes) results.append(toJson(quiz));
  const QJsonObject file{{QStringLiteral("format"), kFormat}, {QStringLiteral("results"), results}};
  return QJsonDocument(file).toJson();
}

}  // namespace

PendingResults::PendingResults(QString filePath) : filePath_(std::move(filePath)) {}

PendingResults PendingResults::inDataFolder(const QString& dataFolder) {
  return PendingResults(QDir(dataFolder).filePath(kDataFolderFile));
}

PendingResults PendingResults::inUserLocation(const QString& dataFolder) {
  const QFileInfo folder(dataFolder);
  const QString canonical = folder.canonicalFilePath();
  const QString key = canonical.isEmpty() ? QDir::cleanPath(folder.absoluteFilePath()) : canonical;
  const QByteArray digest =
      QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return PendingResults(
      QStringLiteral("%1/korubera/pending-results/%2.json").arg(base, QString::fromLatin1(digest)));
}

QList<FinishedQuiz> PendingResults::load() const {
  QFile file(filePath_);
  if (!file.exists()) return {};
  if (!QFileInfo(filePath_).isFile() || !file.open(QIODevice::ReadOnly))
    throwStoreError(filePath_, StoreAction::Read, StoreCause::CannotAccess);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    unreadable(filePath_, error.errorString());
  const QJsonObject object = document.object();
  const int format = object.value(QStringLiteral("format")).toInt();
  if (format > kFormat)
    throwStoreError(filePath_, StoreAction::Read, StoreCause::UnsupportedFormat);
  if (format < 1) unreadable(filePath_, QStringLiteral("形式が書かれていません"));
  QList<FinishedQuiz> quizzes;
  for (const QJsonValue& entry : object.value(QStringLiteral("results")).toArray())
    quizzes << fromJson(entry, filePath_);
  return quizzes;
}

template <typename Change>
void PendingResults::change(Change&& change) {
  if (!QDir().mkpath(QFileInfo(filePath_).absolutePath()))
    throwStoreError(filePath_, StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("フォルダーを作れません"));
  QLockFile lock(filePath_ + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockWaitMs))
    throwStoreError(
        filePath_, StoreAction::Write,
        lock.error() == QLockFile::LockFailedError ? StoreCause::Busy : StoreCause::Unwritable);
  // Read again under the lock: another copy may have changed the file.
  QList<FinishedQuiz> quizzes = load();
  if (!change(quizzes)) return;
  if (!quizzes.isEmpty()) {
    SafeFile::write(filePath_, toFileBytes(quizzes));
  } else if (QFile::exists(filePath_) && !QFile::remove(filePath_)) {
    throwStoreError(filePath_, StoreAction::Write, StoreCause::Unwritable);
  }
}

void PendingResults::add(const FinishedQuiz& quiz) {
  change([&](QList<FinishedQuiz>& quizzes) {
    quizzes.append(quiz);
    return true;
  });
}

void PendingResults::remove(const QList<FinishedQuiz>& stored) {
  if (stored.isEmpty()) return;
  change([&](QList<FinishedQuiz>& quizzes) {
    return quizzes.removeIf([&](const FinishedQuiz& quiz) { return stored.contains(quiz); }) > 0;
  });
}
