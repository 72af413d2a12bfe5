#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class ClassroomClient;

// A small, fixed number of learner connections to the classroom server,
// shared by every request: a thousand learners need no thousand PostgreSQL
// connections. A request borrows one for its calls and gives it back; a
// connection that broke connects again on its next call.
class ConnectionPool {
 public:
  // How long a call waits for the server's reply before it gives up.
  static constexpr std::chrono::milliseconds kReplyTimeout{4000};

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::size_t slot) : pool_(&pool), slot_(slot) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), slot_(other.slot_) {
      other.pool_ = nullptr;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    // Connects on first use; throws ServerError when the server cannot be reached.
    ClassroomClient& client();

   private:
    ConnectionPool* pool_;
    std::size_t slot_;
  };

  // `size` connections at most; a request waits at most `wait` for one.
  ConnectionPool(QString connectionString, int size,
                 std::chrono::milliseconds wait = std::chrono::seconds(4));
  ~ConnectionPool();

  // Throws ServerError (Unreachable) when none became free in time.
  Lease borrow();
  int size() const { return int(clients_.size()); }

 private:
  void giveBack(std::size_t slot);

  QString connectionString_;
  std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<ClassroomClient>> clients_;
  std::vector<bool> busy_;
};
