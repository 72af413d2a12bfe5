/*
 * Mounts a size-limited tmpfs on a folder and can later make it read-only or fill it up. The
 * constructor does not report failure by throwing: it leaves mounted_ false and puts the reason in
 * error_, so callers look at mounted() first. Remounting and filling write their failures to the
 * same string.
 */
#include "Tmpfs.h"

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace {

const QString kFiller = QStringLiteral(".filler");

QString systemError(const char* what) {
  // Reads errno, so it has to run straight after the failed system call.
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

}  // namespace

Tmpfs::Tmpfs(const QString& mountPoint, qint64 bytes) : mountPoint_(mountPoint), bytes_(bytes) {
  if (!QDir().mkpath(mountPoint_)) {
    error_ = QStringLiteral("cannot create the mount point %1").arg(mountPoint_);
    return;
  }
  const QByteArray options = "size=" + QByteArray::number(bytes_) + ",mode=0755";
  if (::mount("tmpfs", QFile::encodeName(mountPoint_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.constData()) != 0) {
    error_ = systemError("mount -t tmpfs");
    return;
  }
  mounted_ = true;
}

Tmpfs::~Tmpfs() {
  // Lazily, so that a file a failed test left open cannot keep it mounted.
  if (mounted_) ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
}

bool Tmpfs::remount(unsigned long flags) {
  const QByteArray options = "size=" + QByteArray::number(bytes_);
  // A remount sets the flags anew, so nosuid and nodev are given again to keep them.
  if (::mount("tmpfs", QFile::encodeName(mountPoint_).constData(), "tmpfs",
              MS_REMOUNT | MS_NOSUID | MS_NODEV | flags, options.constData()) == 0)
    return true;
  error_ = systemError("mount -o remount");
  return false;
}

bool Tmpfs::makeReadOnly() { return remount(MS_RDONLY); }

bool Tmpfs::fill() {
  QFile filler(QDir(mountPoint_).filePath(kFiller));
  // Unbuffered, so that a full file system shows in the result of the very write that hits it.
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    error_ = filler.errorString();
    return false;
  }
  // Big blocks first, then smaller ones for what is left of the last page.
  for (const qsizetype block : {qsizetype(64 * 1024), qsizetype(4096), qsizetype(1)}) {
    const QByteArray bytes(block, 'x');
    // A short count or -1 ends this block size.
    while (filler.write(bytes) == block) {
    }
  }
  return true;
}

bool Tmpfs::unfill() { return QFile::remove(QDir(mountPoint_).filePath(kFiller)); }
