/*
 * Turns finished quizzes into entries of a JSON list file and back, adds entries at the end of
 * that list and takes out matching ones. Reading is strict: one entry of the wrong shape throws
 * for the whole file, and add and remove decode entries before they change the list. An entry is
 * matched by the JSON that toJson gives for it, so toJson and fromJson must agree on every field,
 * or a stored result would stay listed.
 */
#include "PendingResults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "FieldValue.h"
#include "StoreError.h"

namespace {

const QString kDataFolderFile = QStringLiteral("Krecord.pending.json");
// Format 2 keeps each result's answers, format 3 marks a review's answers
// ("review": true), which store no result. A program that reads only an
// older format leaves such a file alone instead of storing the results
// without their answers, or a review as a quiz's result.
constexpr int kFormat = 3;
// Written for reviews alone; fromJson takes a missing key as false, so entries without it load as
// ordinary quizzes.
const QString kReviewKey = QStringLiteral("review");
const QString kListKey = QStringLiteral("results");

[[noreturn]] void unreadable(const QString& path, const QString& detail) {
  throwStoreError(path, StoreAction::Read, StoreCause::BadText, detail);
}

[[noreturn]] void badShape(const QString& path) {
  unreadable(path, QStringLiteral("預かった結果の形が正しくありません"));
}

// The choice is written as the number of its AnswerKind, so renumbering that enum would change
// what files already written mean.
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
  QJsonObject object{{QStringLiteral("userId"), quiz.userId},
                     {QStringLiteral("bookName"), quiz.bookName},
                     {QStringLiteral("rate"), quiz.rate},
                     {QStringLiteral("finishedAt"), FieldValue::dateTimeText(quiz.finishedAt)},
                     {QStringLiteral("answers"), answers}};
  // Left out rather than written as false, so that a quiz that is no review has a single form for
  // remove to compare.
  if (quiz.isReview()) object.insert(kReviewKey, true);
  return object;
}

// An entry that is not an object becomes an empty one here and fails at the first key asked for.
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
  // A number that is not whole, such as 1.5, gives the default: -1 here, because 0 would pass as a
  // valid choice. For the button the usual default of 0 is already outside 1 to 3.
  const qint64 choice = number("choice").toInteger(-1);
  answer.button = int(number("button").toInteger());
  answer.seconds = number("seconds").toDouble();
  // Checked before the cast below, so that no AnswerKind is made from a number other than 0, 1 or
  // 2.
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
  const QJsonValue review = object.value(kReviewKey);
  FinishedQuiz quiz;
  quiz.finishedAt =
      FieldValue::parseDateTime(object.value(QStringLiteral("finishedAt")).toString());
  // The answers may be missing, as in files of format 1, but a value of another type is refused. A
  // JSON null counts as another type, since isUndefined is false for it.
  if (!userId.isDouble() || !bookName.isString() || !rate.isDouble() ||
      !quiz.finishedAt.isValid() || !(answers.isUndefined() || answers.isArray()) ||
      !(review.isUndefined() || review.isBool()))
    badShape(path);
  if (review.toBool()) quiz.origin = AnswerOrigin::Review;
  quiz.userId = userId.toInteger();
  quiz.bookName = bookName.toString();
  quiz.rate = rate.toDouble();
  // Missing answers give an empty array, so the quiz simply has none.
  for (const QJsonValue& answer : answers.toArray()) quiz.answers << answerFromJson(answer, path);
  return quiz;
}

}  // namespace

PendingResults::PendingResults(QString filePath) : filePath_(std::move(filePath)) {}

PendingResults PendingResults::inDataFolder(const QString& dataFolder) {
  return PendingResults(QDir(dataFolder).filePath(kDataFolderFile));
}

PendingResults PendingResults::inUserLocation(const QString& dataFolder) {
  const QFileInfo folder(dataFolder);
  // Resolves links and "..", so that different spellings of one folder lead to the same file. It
  // is empty when the folder does not exist; the cleaned absolute path, with links unresolved, is
  // then the key.
  const QString canonical = folder.canonicalFilePath();
  const QString key = canonical.isEmpty() ? QDir::cleanPath(folder.absoluteFilePath()) : canonical;
  return PendingResults(JsonListFile::inUserLocation(QStringLiteral("pending-results"), key));
}

// Made anew for each operation: this class holds only the path, so no list is cached between
// calls.
JsonListFile PendingResults::file() const { return {filePath_, kListKey, kFormat}; }

QList<FinishedQuiz> PendingResults::load() const {
  QList<FinishedQuiz> quizzes;
  for (const QJsonValue& entry : file().load()) quizzes << fromJson(entry, filePath_);
  return quizzes;
}

void PendingResults::add(const FinishedQuiz& quiz) { add(QList<FinishedQuiz>{quiz}); }

void PendingResults::add(const QList<FinishedQuiz>& quizzes) {
  // Returns before the file is touched, so adding nothing does not create one.
  if (quizzes.isEmpty()) return;
  file().change([&](QJsonArray& list) {
    // Read whole first, so that a file holding an entry of the wrong shape
    // is refused and left as it is.
    for (const QJsonValue& entry : std::as_const(list)) fromJson(entry, filePath_);
    // Duplicates are not looked for: a quiz added twice is listed twice, and a single remove takes
    // out both.
    for (const FinishedQuiz& quiz : quizzes) list.append(toJson(quiz));
    return true;
  });
}

// completeBaseName cuts only the last suffix: "Krecord.pending.json" gives "Krecord.pending",
// where baseName would give "Krecord".
PendingResults PendingResults::setAside() const {
  const QFileInfo info(filePath_);
  return PendingResults(
      QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".rejected.json")));
}

void PendingResults::remove(const QList<FinishedQuiz>& stored) {
  if (stored.isEmpty()) return;
  // Entries are matched by their JSON form, found in a set: thousands of
  // pending results are taken out in one pass.
  const auto key = [](const FinishedQuiz& quiz) {
    // QJsonObject keeps its keys sorted, so equal quizzes give equal bytes whatever the order of
    // the keys in the file.
    return QJsonDocument(toJson(quiz)).toJson(QJsonDocument::Compact);
  };
  QSet<QByteArray> gone;
  gone.reserve(stored.size());
  for (const FinishedQuiz& quiz : stored) gone.insert(key(quiz));
  file().change([&](QJsonArray& list) {
    QJsonArray kept;
    // Each entry is decoded and encoded again before the lookup. One without "answers" thus gets
    // the empty array toJson writes, and matches the quiz that load made of it. Entries that stay
    // are copied as they were, not in their new encoding.
    for (const QJsonValue& entry : std::as_const(list))
      if (!gone.contains(key(fromJson(entry, filePath_)))) kept.append(entry);
    // Entries are only ever dropped, so an equal size means that none matched and the list can
    // stay untouched.
    if (kept.size() == list.size()) return false;
    list = kept;
    return true;
  });
}
