#pragma once

// What the tests of every library share: a file's bytes read and written
// directly, and the StoreError an action throws.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <ostream>

#include "StoreError.h"

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Causes print as their wording in failure messages.
inline void PrintTo(StoreCause cause, std::ostream* os) {
  *os << storeCauseText(cause).toStdString();
}

// What a StoreError said: its cause, the file it names and its message.
struct CaughtError {
  StoreCause cause = StoreCause::Other;
  QString file;
  QString message;
};

// The StoreError that `action` throws; a test failure (and an empty result)
// when it throws nothing.
inline CaughtError storeErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const StoreError& error) {
    return {error.cause(), error.file(), error.message()};
  }
  ADD_FAILURE() << "no StoreError was thrown";
  return {};
}
