/*
 * Keeps one JSON array on disk, wrapped in an object beside a format number. load() takes no lock
 * and reads a missing file as an empty list. change() calls load() while holding the lock, so a
 * file that load() refuses ends the change before the callback runs or anything is written. No
 * list is cached between calls.
 */
#include "JsonListFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>

#include "SafeFile.h"
#include "StoreError.h"

namespace {

const QString kFormatKey = QStringLiteral("format");

[[noreturn]] void unreadable(const QString& path, const QString& detail) {
  throwStoreError(path, StoreAction::Read, StoreCause::BadText, detail);
}

}  // namespace

JsonListFile::JsonListFile(QString filePath, QString listKey, int format)
    : filePath_(std::move(filePath)), listKey_(std::move(listKey)), format_(format) {}

QString JsonListFile::inUserLocation(const QString& folderName, const QString& key) {
  // Hashing lets a key hold characters a file name cannot, such as slashes; 32 hex digits keep 128
  // of the 256 bits.
  const QByteArray digest =
      QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QStringLiteral("%1/korubera/%2/%3.json")
      .arg(base, folderName, QString::fromLatin1(digest));
}

QJsonArray JsonListFile::load() const {
  QFile file(filePath_);
  if (!file.exists()) return {};
  if (!QFileInfo(filePath_).isFile() || !file.open(QIODevice::ReadOnly))
    throwStoreError(filePath_, StoreAction::Read, StoreCause::CannotAccess);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    unreadable(filePath_, error.errorString());
  const QJsonObject object = document.object();
  // toInt() gives 0 when the number is missing or is not an integer, so the check for less than 1
  // below catches both.
  const int format = object.value(kFormatKey).toInt();
  if (format > format_)
    throwStoreError(filePath_, StoreAction::Read, StoreCause::UnsupportedFormat);
  if (format < 1) unreadable(filePath_, QStringLiteral("形式が書かれていません"));
  return object.value(listKey_).toArray();
}

void JsonListFile::change(const std::function<bool(QJsonArray&)>& change) {
  // The lock file lies in this folder, so the folder must exist before locking.
  if (!QDir().mkpath(QFileInfo(filePath_).absolutePath()))
    throwStoreError(filePath_, StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("フォルダーを作れません"));
  QLockFile lock(filePath_ + QStringLiteral(".lock"));
  if (!lock.tryLock(SafeFile::kLockWaitMs))
    throwStoreError(
        filePath_, StoreAction::Write,
        lock.error() == QLockFile::LockFailedError ? StoreCause::Busy : StoreCause::Unwritable);
  // Read again under the lock: another copy of the program may have changed it.
  QJsonArray list = load();
  // On false, edits the callback made to its list are dropped.
  if (!change(list)) return;
  if (!list.isEmpty()) {
    // An older file is rewritten with format_: format 1 becomes 2 when format_ is 2.
    SafeFile::write(filePath_,
                    QJsonDocument(QJsonObject{{kFormatKey, format_}, {listKey_, list}}).toJson());
  } else if (QFile::exists(filePath_) && !QFile::remove(filePath_)) {
    throwStoreError(filePath_, StoreAction::Write, StoreCause::Unwritable);
  }
}
