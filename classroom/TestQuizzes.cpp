/*
 * Keeps finished tests as JSON objects holding a token, a user number and a book name. Reading
 * checks entries through quizOf(), while add() and remove() edit the array inside JsonListFile's
 * change() callback and identify a test by its token alone.
 */
#include "TestQuizzes.h"

#include <QFile>
#include <QJsonObject>

#include "StoreError.h"

namespace {

constexpr int kTestsFormat = 1;
const QString kTestsListKey = QStringLiteral("tests");
const QString kToken = QStringLiteral("token");
const QString kUser = QStringLiteral("user");
const QString kBook = QStringLiteral("book");

TestQuiz quizOf(const QJsonValue& entry, const QString& path) {
  const QJsonObject object = entry.toObject();
  // Missing or mistyped fields become a null token, 0 or empty text. The check below turns the
  // first two into an error, so user numbers start at 1; an empty book name is accepted.
  TestQuiz quiz{QUuid::fromString(object.value(kToken).toString()), object.value(kUser).toInteger(),
                object.value(kBook).toString()};
  if (quiz.token.isNull() || quiz.userId <= 0)
    throwStoreError(path, StoreAction::Read, StoreCause::BadText,
                    QStringLiteral("テストの出題の番号が正しくありません"));
  return quiz;
}

}  // namespace

TestQuizzes::TestQuizzes(QString filePath) : filePath_(std::move(filePath)) {}

TestQuizzes TestQuizzes::forConnection(const QString& connectionString) {
  return TestQuizzes(
      JsonListFile::inUserLocation(QStringLiteral("test-quizzes"), connectionString));
}

JsonListFile TestQuizzes::file() const { return {filePath_, kTestsListKey, kTestsFormat}; }

QList<TestQuiz> TestQuizzes::load() const {
  QList<TestQuiz> quizzes;
  for (const QJsonValue& entry : file().load()) quizzes.append(quizOf(entry, filePath_));
  return quizzes;
}

void TestQuizzes::add(const TestQuiz& quiz) {
  file().change([&](QJsonArray& list) {
    for (const QJsonValue& entry : std::as_const(list))
      if (quizOf(entry, filePath_).token == quiz.token) return false;
    list.append(QJsonObject{{kToken, quiz.token.toString(QUuid::WithoutBraces)},
                            {kUser, quiz.userId},
                            {kBook, quiz.bookName}});
    return true;
  });
}

void TestQuizzes::remove(const QUuid& token) {
  if (!QFile::exists(filePath_)) return;
  file().change([&](QJsonArray& list) {
    QJsonArray kept;
    for (const QJsonValue& entry : std::as_const(list))
      if (quizOf(entry, filePath_).token != token) kept.append(entry);
    // Equal sizes mean the token wasn't listed, so the array is reported unchanged.
    if (kept.size() == list.size()) return false;
    list = kept;
    return true;
  });
}
