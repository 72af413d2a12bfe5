/*
 * Puts a forwarding layer between SQLite and the platform's default VFS and raises SIGKILL when a
 * countdown of changes runs out. killBeforeFileChange builds the layer from a copy of the default
 * VFS and sets the countdown; from then on vfsOpen gives each file it opens a method table that
 * hands calls to SQLite's own file behind it. Writes, truncations, syncs and deletions step the
 * countdown first. It is one counter for the process, so changes to different files are numbered
 * in a single sequence.
 */
#include "KillingVfs.h"

#include <signal.h>
#include <sqlite3.h>

namespace {

sqlite3_vfs* real = nullptr;
sqlite3_vfs killing;
long long changesLeft = 0;

void beforeChange() {
  // With n = 3 the first two changes leave 2 and 1 and go through; the third reaches 0 and the
  // process dies before it is forwarded. A count of zero or less never fires. SIGKILL cannot be
  // caught, so no destructor or SQLite rollback tidies up.
  if (changesLeft > 0 && --changesLeft == 0) ::raise(SIGKILL);
}

// A file of the layer: SQLite's own file follows it in the same memory.
struct File {
  // Must stay first: SQLite passes a pointer to this member and innerOf casts it back to File.
  sqlite3_file base;
  sqlite3_file* inner;
};

sqlite3_file* innerOf(sqlite3_file* file) { return reinterpret_cast<File*>(file)->inner; }

int fileClose(sqlite3_file* f) { return innerOf(f)->pMethods->xClose(innerOf(f)); }
int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return innerOf(f)->pMethods->xRead(innerOf(f), buffer, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  beforeChange();
  return innerOf(f)->pMethods->xWrite(innerOf(f), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
  beforeChange();
  return innerOf(f)->pMethods->xTruncate(innerOf(f), size);
}
int fileSync(sqlite3_file* f, int flags) {
  beforeChange();
  return innerOf(f)->pMethods->xSync(innerOf(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
  return innerOf(f)->pMethods->xFileSize(innerOf(f), size);
}
int fileLock(sqlite3_file* f, int lock) { return innerOf(f)->pMethods->xLock(innerOf(f), lock); }
int fileUnlock(sqlite3_file* f, int lock) {
  return innerOf(f)->pMethods->xUnlock(innerOf(f), lock);
}
int fileCheckReservedLock(sqlite3_file* f, int* out) {
  return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
  return innerOf(f)->pMethods->xFileControl(innerOf(f), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return innerOf(f)->pMethods->xSectorSize(innerOf(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) {
  return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f));
}
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return innerOf(f)->pMethods->xShmMap(innerOf(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return innerOf(f)->pMethods->xShmLock(innerOf(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { innerOf(f)->pMethods->xShmBarrier(innerOf(f)); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
  return innerOf(f)->pMethods->xShmUnmap(innerOf(f), deleteFlag);
}

// Version 2: the tables never map memory (mmap_size=0).
const sqlite3_io_methods kMethods = {2,
                                     fileClose,
                                     fileRead,
                                     fileWrite,
                                     fileTruncate,
                                     fileSync,
                                     fileSize,
                                     fileLock,
                                     fileUnlock,
                                     fileCheckReservedLock,
                                     fileControl,
                                     fileSectorSize,
                                     fileDeviceCharacteristics,
                                     fileShmMap,
                                     fileShmLock,
                                     fileShmBarrier,
                                     fileShmUnmap,
                                     nullptr,
                                     nullptr};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* layered = reinterpret_cast<File*>(file);
  // One past File is where the room that szOsFile reserves for the inner file begins.
  layered->inner = reinterpret_cast<sqlite3_file*>(layered + 1);
  const int rc = real->xOpen(real, name, layered->inner, flags, outFlags);
  // SQLite calls xClose even after a failed open if pMethods is set, so it is set only when the
  // inner file has methods to forward to.
  layered->base.pMethods = layered->inner->pMethods ? &kMethods : nullptr;
  return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  beforeChange();
  return real->xDelete(real, name, syncFolder);
}

}  // namespace

void killBeforeFileChange(long long n) {
  // Has to come before the registration below: afterwards the default is this layer, and
  // forwarding would lead back to itself.
  real = sqlite3_vfs_find(nullptr);
  killing = *real;
  killing.zName = "killing";
  // SQLite allocates this many bytes per open file: the layer's File, then the real VFS's own.
  killing.szOsFile = int(sizeof(File)) + real->szOsFile;
  killing.xOpen = vfsOpen;
  killing.xDelete = vfsDelete;
  changesLeft = n;
  sqlite3_vfs_register(&killing, 1);
}
