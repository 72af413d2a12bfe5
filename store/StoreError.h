#pragma once

#include <QString>
#include <stdexcept>

// The one error type of the store. Its message is Japanese, names the file
// concerned and says what went wrong; the windows show it as it stands.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const QString& message);
  // "<file> <what happened>: <cause>", e.g. "/x/Kuser.DB を開けません: テーブルではありません"
  StoreError(const QString& file, const QString& what, const QString& cause);

  const QString& message() const noexcept { return message_; }

 private:
  QString message_;
};
