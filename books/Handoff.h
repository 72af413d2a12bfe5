#pragma once

#include <QList>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Items made on one thread and used on another, in batches, so that making
// and using them run on two cores at once. At most kMaxBatches batches wait
// at any time: a fast maker waits for the user rather than holding the
// whole file.
template <typename T>
class Handoff {
 public:
  static constexpr int kBatchSize = 256;
  static constexpr int kMaxBatches = 16;

  using Put = std::function<void(T&&)>;

  // Runs `produce` on a thread of its own, handing it a function that puts
  // one item into the hand-off, and calls `consume` with each item in order
  // on the calling thread. An exception of `produce` is thrown here once the
  // items before it are consumed; one of `consume` stops the producer (its
  // next batch throws) and is thrown once it has ended.
  static void run(const std::function<void(const Put&)>& produce,
                  const std::function<void(T&&)>& consume) {
    Handoff handoff;
    std::thread producer([&] {
      std::exception_ptr failure;
      try {
        produce([&](T&& item) { handoff.push(std::move(item)); });
        handoff.flush();
      } catch (const Stopped&) {
      } catch (...) {
        failure = std::current_exception();
        // The items made before the failure are still used.
        try {
          handoff.flush();
        } catch (const Stopped&) {
        }
      }
      handoff.finish(failure);
    });
    try {
      while (std::optional<Batch> batch = handoff.pop())
        for (T& item : *batch) consume(std::move(item));
    } catch (...) {
      handoff.stop();
      producer.join();
      throw;
    }
    producer.join();
    if (handoff.failure_) std::rethrow_exception(handoff.failure_);
  }

 private:
  using Batch = QList<T>;
  // Thrown into the producer when the consumer has stopped it.
  struct Stopped {};

  void push(T&& item) {
    if (filling_.isEmpty()) filling_.reserve(kBatchSize);
    filling_.append(std::move(item));
    if (filling_.size() >= kBatchSize) flush();
  }

  void flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || waiting_.size() < kMaxBatches; });
    if (stopped_) throw Stopped{};
    if (!filling_.isEmpty()) waiting_.append(std::exchange(filling_, {}));
    changed_.notify_all();
  }

  void finish(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    failure_ = std::move(failure);
    changed_.notify_all();
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  std::optional<Batch> pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || !waiting_.isEmpty(); });
    if (waiting_.isEmpty()) return std::nullopt;
    Batch batch = waiting_.takeFirst();
    changed_.notify_all();
    return batch;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  QList<Batch> waiting_;
  Batch filling_;  // the producer's own, not yet handed over
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};
