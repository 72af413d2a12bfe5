#include "TableConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "SafeFile.h"
#include "SuperJournal.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableProtection.h"
#include "TableSchema.h"

namespace {

constexpr int kReadOnly = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr int kReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

[[noreturn]] void refuse(const QString& path, StoreCause cause, const QString& detail = {}) {
  throwStoreError(path, StoreAction::Open, cause, detail);
}

void inspect(TableConnection& table, const TSession& session) {
  const SqliteDb& db = table.db;
  // The first statement is where SQLite finds out that a file is not a
  // database at all; a zero-byte file passes as an empty one and is refused
  // here by its missing application id.
  const qint64 applicationId =
      db.queryInt(QStringLiteral("PRAGMA application_id"), StoreAction::Open);
  if (applicationId != TableFile::kApplicationId &&
      applicationId != TableFile::kProtectedApplicationId)
    refuse(db.path(), StoreCause::NotATable);
  const qint64 version = db.queryInt(QStringLiteral("PRAGMA user_version"), StoreAction::Open);
  const bool firstFormat = version == TableFile::kFirstFormatVersion;
  if ((version != TableFile::kFormatVersion && !firstFormat) ||
      (firstFormat && applicationId == TableFile::kProtectedApplicationId))
    refuse(db.path(), StoreCause::UnsupportedFormat,
           QStringLiteral("このコルベラでは読めない形式です (形式 %1)").arg(version));

  table.fields = TableSchema::readFields(db, TableProtection::tableStatements());
  using TableProtection::Marking;
  const Marking marking = firstFormat ? Marking::ByTable
                          : applicationId == TableFile::kProtectedApplicationId
                              ? Marking::Protected
                              : Marking::Unprotected;
  table.password = TableProtection::check(db, session, marking);
}

// The file SQLite opens for `path`: the end of its symbolic links. SQLite
// follows them itself and keeps the journal beside the file they lead to.
// Only a regular file can be a table; opening a FIFO would wait for a writer
// for ever.
QString regularFileAt(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) refuse(path, StoreCause::Missing);
    refuse(path, StoreCause::CannotAccess, QString::fromLocal8Bit(std::strerror(errno)));
  }
  if (S_ISDIR(info.st_mode)) refuse(path, StoreCause::IsFolder);
  if (!S_ISREG(info.st_mode)) refuse(path, StoreCause::NotRegularFile);
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (resolved.isEmpty()) refuse(path, StoreCause::Missing);  // removed in the meantime
  return resolved;
}

// Up to `size` bytes of the file `file` from `offset` (from its end when
// negative). The file is opened without waiting and read only when it is
// still a regular file, so a FIFO put in its place is refused, not waited on.
QByteArray readPart(const QString& path, const QString& file, qint64 offset, qint64 size) {
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};  // SQLite reports why
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  QByteArray bytes;
  if (regular) {
    const qint64 start = offset < 0 ? qMax<qint64>(0, info.st_size + offset) : offset;
    bytes.resize(size);
    const ssize_t n = ::pread(fd, bytes.data(), size_t(size), off_t(start));
    bytes.resize(n < 0 ? 0 : qsizetype(n));
  }
  ::close(fd);
  if (!regular) refuse(path, StoreCause::NotRegularFile);
  return bytes;
}

// True when the file's SQLite header says it keeps a write-ahead log. SQLite
// would then create "-wal" and "-shm" files beside it even to read it, and
// leave them behind; our tables never use one.
bool usesWriteAheadLog(const QString& path, const QString& file) {
  const QByteArray header = readPart(path, file, 0, 20);
  static const QByteArray kMagic("SQLite format 3", 16);  // with its final NUL
  if (!header.startsWith(kMagic)) return false;
  // The file format's read and write versions; SQLite reads a short header
  // as far as it goes.
  auto version = [&](int offset) { return offset < header.size() ? header[offset] : '\0'; };
  return version(18) == 2 || version(19) == 2;
}

// True when a journal left by an interrupted write lies beside `file`: the
// first read of a writer would roll it back into the file.
bool interruptedWrite(const QString& path, const QString& file) {
  const QString journal = file + QStringLiteral("-journal");
  struct stat info {};
  if (::stat(QFile::encodeName(journal).constData(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode))
    refuse(path, StoreCause::NotRegularFile,
           QStringLiteral("ジャーナル %1 が通常のファイルではありません").arg(journal));
  if (info.st_size == 0) return false;
  // The journal of a write to several files at once ends by naming a
  // super-journal, and rolling it back makes SQLite read the journals it
  // lists and delete it. Only the program's own leftovers, which name files
  // of this folder alone, are rolled back.
  QByteArray tail;
  try {
    tail = readPart(path, journal, -SuperJournal::kTailSize, SuperJournal::kTailSize);
  } catch (const StoreError&) {
    // Gone since it was seen: another program's write has ended, and there
    // is nothing left to roll back.
    if (!QFileInfo::exists(journal)) return false;
    throw;
  }
  const QString refusal = SuperJournal::refusal(tail, file);
  if (!refusal.isEmpty())
    refuse(path, StoreCause::UnsupportedFormat,
           QStringLiteral("ジャーナル %1 には対応していません (%2)").arg(journal, refusal));
  return true;
}

// Runs the checks on a private copy of the file and its journal, where
// SQLite rolls the journal back, so that a file that is not ours is refused
// before its own journal is touched. Returns false when the journal is gone
// before it could be copied: it was the journal of another program's write
// that has ended since, and the file is then opened as it stands, under
// SQLite's locks.
bool inspectPrivateCopy(const QString& path, const QString& file, const TSession& session) {
  QTemporaryDir folder;
  if (!folder.isValid())
    refuse(
        path, StoreCause::CannotAccess,
        QStringLiteral("確かめるための一時フォルダーを作れません (%1)").arg(folder.errorString()));
  const QString copy = folder.filePath(QStringLiteral("table"));
  SafeFile::copy(file, copy);
  const QString journal = file + QStringLiteral("-journal");
  try {
    SafeFile::copy(journal, copy + QStringLiteral("-journal"));
  } catch (const StoreError& error) {
    // Gone since it was seen: that write has ended, even if the next one
    // has made a journal of its own since, which its writer's lock guards.
    if (error.cause() == StoreCause::Missing || !QFileInfo::exists(journal)) return false;
    throw;
  }
  TableConnection table;
  table.db = SqliteDb::open(copy, kReadWrite, path, StoreAction::Open);
  inspect(table, session);
  return true;
}

}  // namespace

TableConnection openTableFile(const QString& path, TableAccess access, const TSession& session) {
  const QString file = regularFileAt(path);
  if (usesWriteAheadLog(path, file))
    refuse(path, StoreCause::UnsupportedFormat,
           QStringLiteral("WAL モードのファイルには対応していません"));
  // A journal must be rolled back before the file can be read, and only a
  // writer can do that; it may do so once a private copy passed the checks.
  const bool interrupted = interruptedWrite(path, file) && inspectPrivateCopy(path, file, session);

  TableConnection table;
  table.db = SqliteDb::open(file, interrupted ? kReadWrite : kReadOnly, path, StoreAction::Open);
  inspect(table, session);
  if (access == TableAccess::ReadOnly) {
    if (interrupted) {
      table.db = SqliteDb::open(file, kReadOnly, path, StoreAction::Open);
      inspect(table, session);
    }
    return table;
  }
  if (!interrupted) {
    table.db = SqliteDb::open(file, kReadWrite, path, StoreAction::Open);
    inspect(table, session);  // the file might have been replaced in between
  }
  table.db.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"),
                StoreAction::Open);
  return table;
}
