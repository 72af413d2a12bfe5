#include "WordChange.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSet>

#include "BookPath.h"
#include "SafeFile.h"
#include "Settings.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableProtection.h"

namespace WordChange {
namespace {

const QString kRecordName = QStringLiteral("korubera-word-change.json");
const QString kId = QStringLiteral("id");
const QString kFolder = QStringLiteral("folder");
const QString kOldHash = QStringLiteral("oldHash");
const QString kNewHash = QStringLiteral("newHash");
const QString kNewSalt = QStringLiteral("newSalt");
const QString kNewCheck = QStringLiteral("newCheck");
const QString kTables = QStringLiteral("tables");

// A record names at most a few thousand paths; anything larger is not ours
// and is not read.
constexpr qint64 kMaxRecordBytes = 4 * 1024 * 1024;
constexpr int kIdBytes = 32;

struct Record {
  QByteArray id;  // random, printable: makes the marks of each change its own
  QString folder;
  QByteArray oldHash;
  MaintenanceWord::Stored next;
  QStringList tables;  // the folder's template first
};

QByteArray encode(const Record& record) {
  QJsonObject object;
  object.insert(kId, QString::fromLatin1(record.id));
  object.insert(kFolder, record.folder);
  object.insert(kOldHash, QString::fromLatin1(record.oldHash));
  object.insert(kNewHash, QString::fromLatin1(record.next.hash));
  object.insert(kNewSalt, QString::fromLatin1(record.next.salt));
  object.insert(kNewCheck, QString::fromLatin1(record.next.check));
  object.insert(kTables, QJsonArray::fromStringList(record.tables));
  return QJsonDocument(object).toJson();
}

void requireSodium(const QString& path) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throwStoreError(path, StoreAction::Write, StoreCause::CryptoUnavailable);
}

QByteArray newId(const QString& recordPath) {
  requireSodium(recordPath);
  QByteArray id(kIdBytes, Qt::Uninitialized);
  randombytes_buf(id.data(), id.size());
  return id.toHex();
}

// The identity the change gives the table at `index` of the record when it
// protects it with the new hash: a hash of the whole record keyed with its
// id. A table carrying it was changed by exactly this record, in this place
// of its list; nothing else ever gives a table that identity.
QByteArray markOf(const Record& record, int index) {
  const QJsonArray parts{QString::fromLatin1(record.id),
                         record.folder,
                         QString::fromLatin1(record.oldHash),
                         QString::fromLatin1(record.next.hash),
                         QString::fromLatin1(record.next.salt),
                         QString::fromLatin1(record.next.check),
                         QJsonArray::fromStringList(record.tables),
                         index};
  const QByteArray text = QJsonDocument(parts).toJson(QJsonDocument::Compact);
  const QByteArray key = QByteArray::fromHex(record.id);
  QByteArray mark(TableProtection::kIdentityBytes, Qt::Uninitialized);
  crypto_generichash(reinterpret_cast<unsigned char*>(mark.data()), mark.size(),
                     reinterpret_cast<const unsigned char*>(text.constData()), text.size(),
                     reinterpret_cast<const unsigned char*>(key.constData()), key.size());
  return mark;
}

bool isHex(const QString& text, qsizetype size) {
  if (text.size() != size) return false;
  for (const QChar c : text)
    if (!c.isDigit() && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F')) return false;
  return true;
}

// Whether `a` and `b` name the same file or folder.
bool samePlace(const QString& a, const QString& b) {
  const auto key = [](const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
  };
  return key(a) == key(b);
}

// Something stands at `path`, a dangling link included.
bool present(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

// A record that is not provably the program's own change in this folder:
// nothing is done, and it is left for a person to look at.
[[noreturn]] void refuse(const QString& recordPath, const QString& why) {
  throwStoreError(recordPath, StoreAction::None, StoreCause::Refused,
                  QStringLiteral("合言葉の変更の記録として使えません (%1)。"
                                 "設定と表はそのままです。中身を確かめてから、"
                                 "このファイルを削除してください。")
                      .arg(why));
}

// The record's bytes, read from an ordinary file only: never through a link,
// never from a FIFO or device, never more than kMaxRecordBytes.
QByteArray readRecordBytes(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (QFileInfo(path).isSymLink()) refuse(path, QStringLiteral("シンボリックリンクです"));
    throwStoreError(path, StoreAction::Read, StoreCause::CannotAccess);
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throwStoreError(path, StoreAction::Read, StoreCause::CannotAccess, file.errorString());
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) throwStoreError(path, StoreAction::Read, StoreCause::CannotAccess);
  if (S_ISDIR(status.st_mode)) throwStoreError(path, StoreAction::Read, StoreCause::IsFolder);
  if (!S_ISREG(status.st_mode))
    throwStoreError(path, StoreAction::Read, StoreCause::NotRegularFile);
  if (status.st_size > kMaxRecordBytes)
    throwStoreError(path, StoreAction::Read, StoreCause::TooLarge);
  const QByteArray bytes = file.read(kMaxRecordBytes + 1);
  if (bytes.size() > kMaxRecordBytes)
    throwStoreError(path, StoreAction::Read, StoreCause::TooLarge);
  return bytes;
}

// The record at `path`, or nothing when there is none. A record that cannot
// be read or has not the shape of ours is refused.
std::optional<Record> readRecord(const QString& path) {
  if (!present(path)) return std::nullopt;
  if (QFileInfo(path).isSymLink()) refuse(path, QStringLiteral("シンボリックリンクです"));
  const QJsonObject object = QJsonDocument::fromJson(readRecordBytes(path)).object();
  const auto text = [&](const QString& key) { return object.value(key).toString(); };
  Record record{text(kId).toLatin1(),
                text(kFolder),
                text(kOldHash).toLatin1(),
                {text(kNewHash).toLatin1(), text(kNewSalt).toLatin1(), text(kNewCheck).toLatin1()},
                {}};
  bool valid =
      isHex(text(kId), kIdBytes * 2) && !record.folder.isEmpty() && object.value(kTables).isArray();
  for (const QString& key : {kOldHash, kNewHash, kNewSalt, kNewCheck})
    valid &= object.value(key).isString();
  for (const QJsonValue& table : object.value(kTables).toArray()) {
    valid &= table.isString() && !table.toString().isEmpty();
    record.tables.append(table.toString());
  }
  if (!valid) refuse(path, QStringLiteral("合言葉の変更の記録ではありません"));
  return record;
}

void removeRecord(const QString& path) {
  if (!QFile::remove(path) && present(path))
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

enum class Side { Old, New };

// Which side of the change the table at `index` is on: New when it opens
// with the new hash and carries the change's mark, Old when it opens with
// the old hash. Throws StoreError when it opens with neither, is gone, or
// opens with the new hash without the mark (Refused: not this change's).
Side sideOf(const Record& record, int index) {
  const QString& path = record.tables[index];
  TSession either;
  either.AddPassword(record.oldHash);
  either.AddPassword(record.next.hash);
  const TableFile::Protection protection = TableFile::protection(path, either);
  if (protection.password == record.next.hash && protection.identity == markOf(record, index))
    return Side::New;
  if (protection.password == record.oldHash) return Side::Old;
  throwStoreError(path, StoreAction::Open, StoreCause::Refused,
                  QStringLiteral("新しい合言葉で保護されていますが、この変更の印がありません"));
}

// Puts every table this change protected with the new hash back on the old
// one, and the old hash back in the settings. Tables without the change's
// mark are not touched. Returns what could not be put back.
QStringList undo(const Record& record, Settings& settings) {
  QStringList stuck;
  for (int i = 0; i < record.tables.size(); ++i) {
    const QString& path = record.tables[i];
    try {
      if (sideOf(record, i) != Side::New) continue;
      TSession changed;
      changed.AddPassword(record.next.hash);
      TableFile::reprotect(path, changed, record.oldHash);
    } catch (const StoreError& error) {
      // On neither hash, gone, or not changed by this change: nothing to
      // put back.
      if (error.cause() != StoreCause::WrongPassword && error.cause() != StoreCause::Missing &&
          error.cause() != StoreCause::Refused)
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
    // Each table is opened once with the old hash alone; one that does not
    // open so must have been changed already by a run that was cut off.
    TSession old;
    old.AddPassword(record.oldHash);
    for (int i = 0; i < record.tables.size(); ++i) {
      try {
        TableFile::reprotect(record.tables[i], old, record.next.hash, markOf(record, i));
      } catch (const StoreError& error) {
        if (error.cause() != StoreCause::WrongPassword || sideOf(record, i) != Side::New) throw;
      }
    }
    // The settings last: until they hold the new word, the record is what
    // tells that the change is not complete.
    if (settings.storedWord() != record.next) settings.setStoredWord(record.next);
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

// The folder's template, which every change protects first; empty when the
// folder has none.
QString templateOf(const QString& folder) {
  return TableFile::resolve(folder, DataFiles::kTemplate);
}

// Refuses the record unless it is provably the change this program made in
// `folder`, with `settings` on one of its sides. Reads, never writes.
void prove(const QString& recordPath, const Record& record, const QString& folder,
           const Settings& settings) {
  if (!samePlace(record.folder, folder))
    refuse(recordPath, QStringLiteral("別のフォルダの記録です: %1").arg(record.folder));
  if (!MaintenanceWord::isPrintableHash(record.oldHash))
    refuse(recordPath, QStringLiteral("古いハッシュの形が正しくありません"));
  if (!MaintenanceWord::isPrintableHash(record.next.hash) ||
      !MaintenanceWord::hasCheck(record.next))
    refuse(recordPath, QStringLiteral("新しいハッシュの形が正しくありません"));
  const QByteArray configured = settings.wordHash();
  if (configured != record.oldHash && configured != record.next.hash)
    refuse(recordPath,
           QStringLiteral("古いハッシュも新しいハッシュも %1 の合言葉のものではありません")
               .arg(settings.filePath()));
  if (record.tables.isEmpty()) refuse(recordPath, QStringLiteral("変更された表がありません"));
  QSet<QString> seen;
  for (const QString& table : record.tables) {
    const QFileInfo info(table);
    const QString canonical = info.canonicalFilePath();
    const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    if (!info.isAbsolute() || seen.contains(key))
      refuse(recordPath, QStringLiteral("表の一覧が正しくありません: %1").arg(table));
    seen.insert(key);
  }
  const QString folderTemplate = templateOf(folder);
  if (folderTemplate.isEmpty() || !samePlace(record.tables.first(), folderTemplate))
    refuse(recordPath, QStringLiteral("最初の表がこのフォルダのテンプレート %1 ではありません")
                           .arg(QDir(folder).filePath(DataFiles::kTemplate)));
  const QString noMark = QStringLiteral("テンプレートにこの変更の印がありません");
  try {
    if (sideOf(record, 0) != Side::New) refuse(recordPath, noMark);
  } catch (const StoreError& error) {
    if (error.file() == recordPath) throw;
    refuse(recordPath, noMark + QStringLiteral(": ") + error.message());
  }
}

}  // namespace

QString recordPath(const QString& folder) {
  return QDir(QFileInfo(folder).absoluteFilePath()).filePath(kRecordName);
}

void change(const QString& folder, Settings& settings, const QByteArray& oldHash,
            const MaintenanceWord::Stored& next, const QStringList& tables) {
  const QString record = recordPath(folder);
  const ChangeLock lock(record);
  if (present(record)) throwStoreError(record, StoreAction::Create, StoreCause::Exists);
  const QString folderTemplate = templateOf(folder);
  if (tables.isEmpty() || folderTemplate.isEmpty() || !samePlace(tables.first(), folderTemplate))
    throwStoreError(QDir(folder).filePath(DataFiles::kTemplate), StoreAction::Write,
                    StoreCause::Refused,
                    QStringLiteral("合言葉の変更はこのフォルダのテンプレートから始めます"));
  const Record change{newId(record), QFileInfo(folder).absoluteFilePath(), oldHash, next, tables};
  SafeFile::write(record, encode(change));
  carryOut(record, change, settings);
}

std::optional<QStringList> finishInterrupted(const QString& folder, Settings& settings) {
  const QString record = recordPath(folder);
  if (!present(record)) return std::nullopt;
  const ChangeLock lock(record);
  const std::optional<Record> interrupted = readRecord(record);
  if (!interrupted) return std::nullopt;  // finished by the process that held the lock
  prove(record, *interrupted, folder, settings);
  try {
    carryOut(record, *interrupted, settings);
  } catch (const StoreError& error) {
    if (present(record)) throw;
    throw StoreError(
        error.cause(),
        error.message() + QStringLiteral("\n中断された合言葉の変更は取り消しました。"));
  }
  return interrupted->tables;
}

}  // namespace WordChange
