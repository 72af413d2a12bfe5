/*
 * Keeps browser sessions in a hash keyed by random token, with one mutex guarding the hash and
 * each session's lastUse. Expiry is lazy: a stale session goes when its token is looked up, or in
 * a sweep when create() finds the table full.
 */
#include "WebSessions.h"

#include <QRandomGenerator>

WebSessions::WebSessions(std::chrono::seconds idle, int maxSessions)
    : idle_(idle), maxSessions_(maxSessions) {}

QByteArray WebSessions::randomToken() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return bytes.toHex();
}

std::shared_ptr<WebSession> WebSessions::find(const QByteArray& token) {
  if (token.isEmpty()) return nullptr;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(token);
  if (it == sessions_.end()) return nullptr;
  if (now - it.value()->lastUse > idle_) {
    sessions_.erase(it);
    return nullptr;
  }
  // Each successful lookup restarts the idle time.
  it.value()->lastUse = now;
  return it.value();
}

std::shared_ptr<WebSession> WebSessions::create() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (sessions_.size() >= maxSessions_) dropIdle(now);
  if (sessions_.size() >= maxSessions_) return nullptr;
  auto session = std::make_shared<WebSession>();
  session->token = randomToken();
  session->csrf = randomToken();
  session->lastUse = now;
  sessions_.insert(session->token, session);
  return session;
}

// Only the table's reference goes; a request still holding the shared pointer keeps its session
// object alive.
void WebSessions::end(const QByteArray& token) {
  std::lock_guard lock(mutex_);
  sessions_.remove(token);
}

// The caller must already hold mutex_, which is not recursive, so locking it here again would
// deadlock.
void WebSessions::dropIdle(std::chrono::steady_clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it.value()->lastUse > idle_)
      it = sessions_.erase(it);
    else
      ++it;
  }
}
