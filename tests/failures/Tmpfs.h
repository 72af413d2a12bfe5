#pragma once

#include <QString>

// A small tmpfs mounted for one test, so that a read-only or full file system
// can be had even as root (who ignores permission bits). Needs the right to
// mount (root or CAP_SYS_ADMIN); where that is missing, mounted() is false and
// error() says why, and the test skips. The destructor unmounts.
class Tmpfs {
 public:
  // Mounts a tmpfs of `bytes` on the folder `mountPoint` (created).
  Tmpfs(const QString& mountPoint, qint64 bytes);
  ~Tmpfs();
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const QString& error() const { return error_; }
  const QString& path() const { return mountPoint_; }

  // Remounts the file system read-only. False (with error()) when refused.
  bool makeReadOnly();
  // Fills the free space with a filler file until writing fails; false when
  // it cannot be made.
  bool fill();
  // Removes the filler again.
  bool unfill();

 private:
  bool remount(unsigned long flags);

  QString mountPoint_;
  qint64 bytes_;
  bool mounted_ = false;
  QString error_;
};
