#include "PendingQuizzes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>

#include "SafeFile.h"
#include "StoreError.h"

namespace {

constexpr int kFormat = 1;
constexpr int kLockWaitMs = 5000;

[[noreturn]] void unreadable(const QString& path, const QString& detail) {
  throwStoreError(path, StoreAction::Read, StoreCause::BadText, detail);
}

}  // namespace

PendingQuizzes::PendingQuizzes(QString filePath) : filePath_(std::move(filePath)) {}

PendingQuizzes PendingQuizzes::forConnection(const QString& connectionString) {
  const QByteArray digest =
      QCryptographicHash::hash(connectionString.toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(32);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return PendingQuizzes(
      QStringLiteral("%1/korubera/pending-quizzes/%2.json").arg(base, QString::fromLatin1(digest)));
}

QList<QUuid> PendingQuizzes::load() const {
  QFile file(filePath_);
  if (!file.exists()) return {};
  if (!QFileInfo(filePath_).isFile() || !file.open(QIODevice::ReadOnly))
    throwStoreError(filePath_, StoreAction::Read, StoreCause::CannotAccess);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    unreadable(filePath_, error.errorString());
  const int format = document.object().value(QStringLiteral("format")).toInt();
  if (format > kFormat)
    throwStoreError(filePath_, StoreAction::Read, StoreCause::UnsupportedFormat);
  if (format < 1) unreadable(filePath_, QStringLiteral("形式が書かれていません"));
  QList<QUuid> tokens;
  for (const QJsonValue& entry : document.object().value(QStringLiteral("quizzes")).toArray()) {
    const QUuid token = QUuid::fromString(entry.toString());
    if (token.isNull()) unreadable(filePath_, QStringLiteral("出題の番号が正しくありません"));
    tokens.append(token);
  }
  return tokens;
}

template <typename Change>
void PendingQuizzes::change(Change&& change) {
  if (!QDir().mkpath(QFileInfo(filePath_).absolutePath()))
    throwStoreError(filePath_, StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("フォルダーを作れません"));
  QLockFile lock(filePath_ + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockWaitMs))
    throwStoreError(
        filePath_, StoreAction::Write,
        lock.error() == QLockFile::LockFailedError ? StoreCause::Busy : StoreCause::Unwritable);
  // Read again under the lock: another copy of the program may have changed it.
  QList<QUuid> tokens = load();
  if (!change(tokens)) return;
  if (tokens.isEmpty()) {
    if (QFile::exists(filePath_) && !QFile::remove(filePath_))
      throwStoreError(filePath_, StoreAction::Write, StoreCause::Unwritable);
    return;
  }
  QJsonArray list;
  for (const QUuid& token : tokens) list.append(token.toString(QUuid::WithoutBraces));
  SafeFile::write(filePath_, QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                                       {QStringLiteral("quizzes"), list}})
                                 .toJson());
}

void PendingQuizzes::add(const QUuid& token) {
  change([&](QList<QUuid>& tokens) {
    if (tokens.contains(token)) return false;
    tokens.append(token);
    return true;
  });
}

void PendingQuizzes::remove(const QUuid& token) {
  if (!QFile::exists(filePath_)) return;
  change([&](QList<QUuid>& tokens) { return tokens.removeAll(token) > 0; });
}
