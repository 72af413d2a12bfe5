#include "TSession.h"

void TSession::AddPassword(const QByteArray& password) {
  // An empty password protects nothing; registering one twice changes nothing.
  if (password.isEmpty() || passwords_.contains(password)) return;
  passwords_.append(password);
}
