#pragma once

#include <QString>

// How long the disk under a folder takes to make one small write durable:
// the floor under every committed transaction of a server whose WAL lies
// there. Two measures of it, side by side:
//
// - the own one: 8 KiB written over a preallocated file (as PostgreSQL
//   writes its WAL into a segment made beforehand) and fdatasync'ed, many
//   times, giving a median and a p99;
// - `pg_test_fsync` of Debian's postgresql-15 on the same folder, whose
//   "one 8kB write" with fdatasync (Linux's wal_sync_method) gives an
//   average only.
namespace FlushFloor {

struct Figures {
  double medianMs = 0;
  double p99Ms = 0;
  double maxMs = 0;
  int flushes = 0;
  // pg_test_fsync's fdatasync, in ms per flush; negative when it did not run.
  double pgTestFsyncMs = -1;
};

// Measures in `folder`, the own way for `seconds` and each test of
// pg_test_fsync for half as long, and prints both.
Figures measure(const QString& folder, int seconds);

}  // namespace FlushFloor
