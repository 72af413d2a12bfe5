#pragma once

#include <QString>

class TSession;

// A folder connection: tables opened through it are looked up in its folder.
// Each table keeps its own SQLite connection; the folder connection only says
// where the tables are and which session's passwords apply.
class TDatabase {
 public:
  explicit TDatabase(TSession& session) : session_(session) {}

  // "PATH=" of the folder connection; the last value set counts.
  void setPath(const QString& folder) { path_ = folder; }
  const QString& path() const { return path_; }

  // Opening fails with StoreError when the folder does not exist.
  void Open();
  void Close() { open_ = false; }
  bool Connected() const { return open_; }

  TSession& session() const { return session_; }

 private:
  TSession& session_;
  QString path_;
  bool open_ = false;
};
