#pragma once

#include <QString>

#include "CurrentBook.h"
#include "Dialogs.h"
#include "Settings.h"
#include "TSession.h"

// The state shared by the windows for one run: where the data folder is, the
// settings file, the store's session (registered passwords), the platform
// dialogs, the current book and the logged-in user. main.cpp makes one; tests
// make one per test on a temporary folder.
class AppContext {
 public:
  // `exeFolder` is the folder of the executable (the data folder);
  // `settingsFile` the full path of the settings file.
  AppContext(const QString& exeFolder, const QString& settingsFile, Dialogs& dialogs);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The data folder with its trailing separator, so that file names can be
  // appended.
  const QString& exeFolder() const { return exeFolder_; }
  Settings& settings() { return settings_; }
  TSession& session() { return session_; }
  Dialogs& dialogs() { return dialogs_; }
  CurrentBook& book() { return book_; }

  qint64 currentUserId() const { return currentUserId_; }
  void setCurrentUserId(qint64 id) { currentUserId_ = id; }

 private:
  QString exeFolder_;
  Settings settings_;
  TSession session_;
  Dialogs& dialogs_;
  CurrentBook book_;
  qint64 currentUserId_ = 0;
};
