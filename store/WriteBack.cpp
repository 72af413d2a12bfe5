#include "WriteBack.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "SqliteDb.h"

WriteBack::WriteBack(const SqliteDb& db) {
  const char* file = db.isOpen() ? sqlite3_db_filename(db.get(), "main") : nullptr;
  // A descriptor of its own: write-back concerns the file's pages, whichever
  // descriptor asks for it, and SQLite's own stays its own.
  if (file && *file) fd_ = ::open(file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

WriteBack::~WriteBack() {
  if (fd_ >= 0) ::close(fd_);
}

void WriteBack::start() const noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
  if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}
