#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// While it lives, the user's own data location (QStandardPaths, through
// XDG_DATA_HOME) is a fresh temporary folder, so that results kept there by
// a test never reach the real one.
class UserDataLocation {
 public:
  UserDataLocation()
      : before_(qgetenv("XDG_DATA_HOME")), hadBefore_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
    EXPECT_TRUE(dir_.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
  }
  ~UserDataLocation() {
    if (hadBefore_)
      qputenv("XDG_DATA_HOME", before_);
    else
      qunsetenv("XDG_DATA_HOME");
  }
  UserDataLocation(const UserDataLocation&) = delete;
  UserDataLocation& operator=(const UserDataLocation&) = delete;

  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray before_;
  bool hadBefore_;
};
