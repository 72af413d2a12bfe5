#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <functional>

#include "StoreError.h"

namespace SafeFile {
namespace {

[[noreturn]] void fail(const QString& target, const QString& detail) {
  throwStoreError(target, StoreAction::Write, StoreCause::Unwritable, detail);
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes a descriptor once, on every path out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result: on some file systems a deferred write
  // error shows up only here.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// The file a write to `path` must replace: the end of its chain of symbolic
// links, or `path` itself when it does not exist yet.
QString finalTarget(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString resolved = info.canonicalFilePath();
    if (!resolved.isEmpty()) return resolved;
    return info.symLinkTarget();  // a dangling link: create what it names
  }
  return info.absoluteFilePath();
}

// Writes the temporary file beside `target` by calling `fill` with its
// descriptor, then syncs it and renames it over `target`, then syncs the
// folder.
void replace(const QString& shownPath, const std::function<bool(int fd, int& error)>& fill) {
  const QString target = finalTarget(shownPath);
  const QFileInfo targetInfo(target);
  if (targetInfo.isDir()) fail(shownPath, storeCauseText(StoreCause::IsFolder));
  const QString folder = targetInfo.absolutePath();
  QByteArray temp = QFile::encodeName(QDir(folder).filePath(
      QStringLiteral(".") + targetInfo.fileName() + QStringLiteral(".XXXXXX")));
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) fail(shownPath, systemError(errno));

  bool renamed = false;
  auto removeTemp = [&] {
    if (!renamed) ::unlink(temp.constData());
  };
  try {
    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones for the user's umask.
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0) fail(shownPath, systemError(errno));

    int error = 0;
    if (!fill(fd.get(), error)) fail(shownPath, systemError(error));
    if (::fsync(fd.get()) != 0) fail(shownPath, systemError(errno));
    if (fd.close() != 0) fail(shownPath, systemError(errno));
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0)
      fail(shownPath, systemError(errno));
    renamed = true;
  } catch (...) {
    removeTemp();
    throw;
  }
  // The new name is in place; syncing the folder makes it durable. A folder
  // that cannot be synced (some network file systems) does not undo the write.
  Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

void write(const QString& path, const QByteArray& bytes) {
  replace(path, [&](int fd, int& error) {
    if (writeAll(fd, bytes.constData(), bytes.size())) return true;
    error = errno;
    return false;
  });
}

void copy(const QString& source, const QString& target) {
  // Only a regular file is read: opening a FIFO would wait for a writer.
  struct stat info {};
  const QByteArray sourceName = QFile::encodeName(source);
  if (::stat(sourceName.constData(), &info) != 0)
    throwStoreError(source, StoreAction::Read, StoreCause::Missing);
  if (!S_ISREG(info.st_mode))
    throwStoreError(source, StoreAction::Read,
                    S_ISDIR(info.st_mode) ? StoreCause::IsFolder : StoreCause::NotRegularFile);
  Fd in(::open(sourceName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) {
    // Removed since the look at it: missing, as if it had not been there.
    if (errno == ENOENT) throwStoreError(source, StoreAction::Read, StoreCause::Missing);
    throwStoreError(source, StoreAction::Read, StoreCause::CannotAccess, systemError(errno));
  }

  bool readFailed = false;
  int readError = 0;
  try {
    replace(target, [&](int fd, int& error) {
      char buffer[1 << 16];
      for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
          if (errno == EINTR) continue;
          readFailed = true;
          readError = error = errno;
          return false;
        }
        if (!writeAll(fd, buffer, n)) {
          error = errno;
          return false;
        }
      }
    });
  } catch (const StoreError&) {
    // The target is as it was either way; name the file that failed.
    if (readFailed)
      throwStoreError(source, StoreAction::Read, StoreCause::IoError, systemError(readError));
    throw;
  }
}

}  // namespace SafeFile
