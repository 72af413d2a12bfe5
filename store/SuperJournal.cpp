#include "SuperJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <optional>

namespace {

const QByteArray kJournalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
// A super-journal lists one journal name per file of the transaction; the
// program's own list two.
constexpr qint64 kMaxListSize = 64 * 1024;

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
  quint32 value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | quint8(bytes[at + i]);
  return value;
}

// The name at the end of the journal as SQLite's readSuperJournal reads it:
// its length, a checksum and the magic follow it. Nothing when the length
// or the checksum does not hold (SQLite would then ignore it, but the
// program never writes such a journal).
std::optional<QByteArray> namedSuperJournal(const QByteArray& tail) {
  const qsizetype size = tail.size();
  const quint32 length = bigEndian32(tail, size - 16);
  if (length == 0 || length > quint32(SuperJournal::kTailSize - 16) || length > size - 16)
    return std::nullopt;
  quint32 checksum = bigEndian32(tail, size - 12);
  const QByteArray name = tail.mid(size - 16 - qsizetype(length), qsizetype(length));
  // SQLite subtracts the bytes as (signed) chars.
  for (const char c : name) checksum -= quint32(qint32(c));
  if (checksum != 0) return std::nullopt;
  return name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
}

QString canonicalFolderOf(const QString& path) {
  return QDir(QFileInfo(path).absolutePath()).canonicalPath();
}

// lstat: a symbolic link is not followed, so that it counts as what it is.
std::optional<struct stat> statOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info;
}

// The super-journal's list of journals, read without waiting on anything but
// a regular file; nothing when it cannot be read so.
std::optional<QList<QByteArray>> journalsListedIn(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<QList<QByteArray>> names;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxListSize) {
    QByteArray bytes(qsizetype(info.st_size), '\0');
    if (::pread(fd, bytes.data(), size_t(bytes.size()), 0) == ssize_t(bytes.size()))
      names = bytes.split('\0');
  }
  ::close(fd);
  if (names) names->removeAll(QByteArray());
  return names;
}

}  // namespace

namespace SuperJournal {

QString refusal(const QByteArray& tail, const QString& tableFile) {
  if (!tail.endsWith(kJournalMagic) || tail.size() < 16) return {};
  const std::optional<QByteArray> name = namedSuperJournal(tail);
  if (!name || name->isEmpty()) return QStringLiteral("ジャーナルの末尾が壊れています");
  const QString superJournal = QFile::decodeName(*name);
  const QString folder = canonicalFolderOf(tableFile);
  // SQLite names it "-mj", six hexadecimal digits, "9" and two more.
  static const QRegularExpression kSqliteName(QStringLiteral("^.+-mj[0-9A-F]{6}9[0-9A-F]{2}$"));
  if (!QFileInfo(superJournal).isAbsolute() || canonicalFolderOf(superJournal) != folder ||
      !kSqliteName.match(QFileInfo(superJournal).fileName()).hasMatch())
    return QStringLiteral("ジャーナルがほかのファイル %1 を名指しています").arg(superJournal);

  const std::optional<struct stat> info = statOf(superJournal);
  if (!info) return {};  // the transaction had committed; SQLite only removes the journal
  const std::optional<QList<QByteArray>> journals = journalsListedIn(superJournal);
  if (!S_ISREG(info->st_mode) || !journals)
    return QStringLiteral("ジャーナルが名指す %1 が読めるファイルではありません").arg(superJournal);
  for (const QByteArray& listed : *journals) {
    const QString journal = QFile::decodeName(listed);
    const std::optional<struct stat> journalInfo = statOf(journal);
    if (!QFileInfo(journal).isAbsolute() || canonicalFolderOf(journal) != folder ||
        !journal.endsWith(QStringLiteral("-journal")) ||
        (journalInfo && !S_ISREG(journalInfo->st_mode)))
      return QStringLiteral("%1 がほかのファイル %2 を名指しています").arg(superJournal, journal);
  }
  return {};
}

}  // namespace SuperJournal
