#include "ConnectionPool.h"

#include "ClassroomClient.h"
#include "PgConnection.h"
#include "ServerError.h"

ConnectionPool::ConnectionPool(QString connectionString, int size, std::chrono::milliseconds wait)
    : connectionString_(std::move(connectionString)), wait_(wait) {
  checkConnectionString(connectionString_);
  clients_.resize(std::size_t(std::max(1, size)));
  busy_.assign(clients_.size(), false);
}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease ConnectionPool::borrow() {
  std::unique_lock lock(mutex_);
  for (;;) {
    for (std::size_t slot = 0; slot < busy_.size(); ++slot) {
      if (!busy_[slot]) {
        busy_[slot] = true;
        return Lease(*this, slot);
      }
    }
    if (freed_.wait_for(lock, wait_) == std::cv_status::timeout) {
      bool anyFree = false;
      for (const bool busy : busy_) anyFree = anyFree || !busy;
      if (!anyFree)
        throw ServerError(ServerCause::Unreachable, QStringLiteral("接続がすべて使用中です。"));
    }
  }
}

void ConnectionPool::giveBack(std::size_t slot) {
  {
    std::lock_guard lock(mutex_);
    busy_[slot] = false;
  }
  freed_.notify_one();
}

ConnectionPool::Lease::~Lease() {
  if (pool_) pool_->giveBack(slot_);
}

ClassroomClient& ConnectionPool::Lease::client() {
  // Only the holder of the lease touches its slot, so no lock is needed here.
  std::unique_ptr<ClassroomClient>& client = pool_->clients_[slot_];
  if (!client) client = std::make_unique<ClassroomClient>(pool_->connectionString_);
  // A learner waiting for a page is told within seconds that the server does
  // not answer; the connection (new after a break) gets the shorter wait.
  client->connection().setReplyTimeout(kReplyTimeout);
  return *client;
}
