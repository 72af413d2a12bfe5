#pragma once

class SqliteDb;

// Starts the disk's write of a database file's changed pages while a long
// write transaction goes on, so that the sync at its commit finds little left
// to write and the disk works while the processor does. It only starts early
// what the commit's sync would do anyway: what is durable, and when, stays
// the business of SQLite and its journal.
class WriteBack {
 public:
  // For the main file of `db`; does nothing where the file cannot be opened
  // again (a database in memory).
  explicit WriteBack(const SqliteDb& db);
  ~WriteBack();
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;

  // Starts writing what has changed so far, without waiting for the disk.
  void start() const noexcept;

 private:
  int fd_ = -1;
};
