/*
 * Keeps a list of quiz tokens in one JSON file per connection. Each public operation builds a
 * fresh JsonListFile from the path, and edits go through its change() callback, which returns true
 * only when it altered the list.
 */
#include "PendingQuizzes.h"

#include <QFile>
#include <QJsonArray>

#include "StoreError.h"

namespace {

constexpr int kFormat = 1;
const QString kListKey = QStringLiteral("quizzes");

// A value that isn't a string reads as empty text, which parses to a null token, so wrong types
// and malformed text end in the same error.
QUuid tokenOf(const QJsonValue& entry, const QString& path) {
  const QUuid token = QUuid::fromString(entry.toString());
  if (token.isNull())
    throwStoreError(path, StoreAction::Read, StoreCause::BadText,
                    QStringLiteral("出題の番号が正しくありません"));
  return token;
}

}  // namespace

PendingQuizzes::PendingQuizzes(QString filePath) : filePath_(std::move(filePath)) {}

PendingQuizzes PendingQuizzes::forConnection(const QString& connectionString) {
  return PendingQuizzes(
      JsonListFile::inUserLocation(QStringLiteral("pending-quizzes"), connectionString));
}

JsonListFile PendingQuizzes::file() const { return {filePath_, kListKey, kFormat}; }

QList<QUuid> PendingQuizzes::load() const {
  QList<QUuid> tokens;
  for (const QJsonValue& entry : file().load()) tokens.append(tokenOf(entry, filePath_));
  return tokens;
}

void PendingQuizzes::add(const QUuid& token) {
  file().change([&](QJsonArray& list) {
    for (const QJsonValue& entry : std::as_const(list))
      if (tokenOf(entry, filePath_) == token) return false;
    // Appending at the end keeps load() in order of age.
    list.append(token.toString(QUuid::WithoutBraces));
    return true;
  });
}

void PendingQuizzes::remove(const QUuid& token) {
  // With no file there is nothing to take out, so change() isn't entered.
  if (!QFile::exists(filePath_)) return;
  file().change([&](QJsonArray& list) {
    QJsonArray kept;
    for (const QJsonValue& entry : std::as_const(list))
      if (tokenOf(entry, filePath_) != token) kept.append(entry);
    if (kept.size() == list.size()) return false;
    list = kept;
    return true;
  });
}
