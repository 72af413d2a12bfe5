#pragma once

#include <QByteArray>
#include <QList>

// The passwords registered for a run. A protected table opens only when one of
// them matches the keyed hash kept in its file. The application owns one
// session for its whole run; tests make their own.
class TSession {
 public:
  // Registers `password` for every later opening of a protected table.
  void AddPassword(const QByteArray& password);
  const QList<QByteArray>& passwords() const { return passwords_; }

 private:
  QList<QByteArray> passwords_;
};
