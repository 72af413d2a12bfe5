#include "WordChange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include "SafeFile.h"
#include "Settings.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableFile.h"

namespace WordChange {
namespace {

const QString kRecordName = QStringLiteral("korubera-word-change.json");
const QString kOldHash = QStringLiteral("oldHash");
const QString kNewHash = QStringLiteral("newHash");
const QString kTables = QStringLiteral("tables");

struct Record {
  QByteArray oldHash;
  QByteArray newHash;
  QStringList tables;
};

QByteArray encode(const Record& record) {
  QJsonObject object;
  object.insert(kOldHash, QString::fromLatin1(record.oldHash));
  object.insert(kNewHash, QString::fromLatin1(record.newHash));
  object.insert(kTables, QJsonArray::fromStringList(record.tables));
  return QJsonDocument(object).toJson();
}

// The record at `path`, or nothing when there is none. A record that cannot
// be read or is not one we wrote is an error naming it; it is left for a
// person to look at.
std::optional<Record> readRecord(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  if (!info.isFile())
    throwStoreError(path, StoreAction::Read,
                    info.isDir() ? StoreCause::IsFolder : StoreCause::NotRegularFile);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throwStoreError(path, StoreAction::Read, StoreCause::CannotAccess, file.errorString());
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  Record record{object.value(kOldHash).toString().toLatin1(),
                object.value(kNewHash).toString().toLatin1(),
                {}};
  bool valid =
      !record.oldHash.isEmpty() && !record.newHash.isEmpty() && object.value(kTables).isArray();
  for (const QJsonValue& table : object.value(kTables).toArray()) {
    valid &= table.isString() && !table.toString().isEmpty();
    record.tables.append(table.toString());
  }
  if (!valid)
    throwStoreError(path, StoreAction::Read, StoreCause::BadText,
                    QStringLiteral("合言葉の変更の記録ではありません"));
  return record;
}

void removeRecord(const QString& path) {
  if (!QFile::remove(path) && QFileInfo::exists(path))
    throwStoreError(path, StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("ファイルを削除できません"));
}

// Held while the word of a folder is being changed, so that a program
// starting meanwhile does not take the change for an interrupted one. The
// lock of a killed process is stale and taken over.
class ChangeLock {
 public:
  explicit ChangeLock(const QString& recordPath) : lock_(recordPath + QStringLiteral(".lock")) {
    lock_.setStaleLockTime(0);  // a live process holds it however long it takes
    if (lock_.tryLock(0)) return;
    throwStoreError(
        recordPath, StoreAction::Write,
        lock_.error() == QLockFile::LockFailedError ? StoreCause::Busy : StoreCause::Unwritable);
  }

 private:
  QLockFile lock_;
};

// Protects every table with `to`. Each opens with either hash, so a table
// changed already by a run that was cut off is simply changed again.
void protectAll(const Record& record, const QByteArray& to) {
  TSession either;
  either.AddPassword(record.oldHash);
  either.AddPassword(record.newHash);
  for (const QString& path : record.tables) TableFile::reprotect(path, either, to);
}

// Puts every table that carries the new hash back on the old one, and the
// old hash back in the settings. Returns what could not be put back.
QStringList undo(const Record& record, Settings& settings) {
  TSession changed;
  changed.AddPassword(record.newHash);
  QStringList stuck;
  for (const QString& path : record.tables) {
    try {
      TableFile::reprotect(path, changed, record.oldHash);
    } catch (const StoreError& error) {
      // Still on the old hash, or gone: nothing to put back.
      if (error.cause() != StoreCause::WrongPassword && error.cause() != StoreCause::Missing)
        stuck.append(path);
    }
  }
  try {
    if (settings.wordHash() != record.oldHash) settings.setWordHash(record.oldHash);
  } catch (const StoreError&) {
    stuck.append(settings.filePath());
  }
  return stuck;
}

// Carries the recorded change out and removes the record; on failure puts
// everything back and removes the record, or keeps it when that fails too.
void carryOut(const QString& recordPath, const Record& record, Settings& settings) {
  try {
    protectAll(record, record.newHash);
    // The settings last: until they hold the new hash, the record is what
    // tells that the change is not complete.
    settings.setWordHash(record.newHash);
  } catch (const StoreError& error) {
    const QStringList stuck = undo(record, settings);
    if (!stuck.isEmpty())
      throw StoreError(error.cause(), error.message() +
                                          QStringLiteral("\n次のファイルを元に戻せませんでした: ") +
                                          stuck.join(QStringLiteral(", ")));
    removeRecord(recordPath);
    throw;
  }
  removeRecord(recordPath);
}

}  // namespace

QString recordPath(const QString& folder) {
  return QDir(QFileInfo(folder).absoluteFilePath()).filePath(kRecordName);
}

void change(const QString& folder, Settings& settings, const QByteArray& oldHash,
            const QByteArray& newHash, const QStringList& tables) {
  const QString record = recordPath(folder);
  const ChangeLock lock(record);
  if (QFileInfo::exists(record)) throwStoreError(record, StoreAction::Create, StoreCause::Exists);
  const Record change{oldHash, newHash, tables};
  SafeFile::write(record, encode(change));
  carryOut(record, change, settings);
}

std::optional<QStringList> finishInterrupted(const QString& folder, Settings& settings) {
  const QString record = recordPath(folder);
  if (!QFileInfo::exists(record)) return std::nullopt;
  const ChangeLock lock(record);
  const std::optional<Record> interrupted = readRecord(record);
  if (!interrupted) return std::nullopt;  // finished by the process that held the lock
  try {
    carryOut(record, *interrupted, settings);
  } catch (const StoreError& error) {
    if (QFileInfo::exists(record)) throw;
    throw StoreError(
        error.cause(),
        error.message() + QStringLiteral("\n中断された合言葉の変更は取り消しました。"));
  }
  return interrupted->tables;
}

}  // namespace WordChange
