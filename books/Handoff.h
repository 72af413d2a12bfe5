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
//
// A used batch goes back to the maker, which assigns its next items over
// the used ones. So what an item holds on the heap is let go of on the
// thread that made it, not on the user's: freeing another thread's memory
// takes that thread's allocator lock, and the two threads would take turns
// at it for every item.
template <typename T>
class Handoff {
 public:
  static constexpr int kBatchSize = 256;
  static constexpr int kMaxBatches = 16;

  using Put = std::function<void(T&&)>;

  // Starts `produce` on a thread of its own at once, handing it a function
  // that puts one item into the hand-off; the items wait for drain(). The
  // caller may do other work meanwhile: the maker runs ahead by at most
  // kMaxBatches batches.
  explicit Handoff(std::function<void(const Put&)> produce)
      : producer_([this, produce = std::move(produce)] {
          std::exception_ptr failure;
          try {
            produce([&](T&& item) { push(std::move(item)); });
            flush();
          } catch (const Stopped&) {
          } catch (...) {
            failure = std::current_exception();
            // The items made before the failure are still used.
            try {
              flush();
            } catch (const Stopped&) {
            }
          }
          finish(failure);
        }) {}

  // A maker that was not drained is stopped (its next batch throws) and
  // waited for; what it failed with is then dropped.
  ~Handoff() {
    if (producer_.joinable()) {
      stop();
      producer_.join();
    }
  }

  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Calls `consume` with each item in order on the calling thread until the
  // maker has ended. An exception of the maker is thrown here once the items
  // before it are consumed; one of `consume` stops the maker and is thrown
  // once it has ended.
  void drain(const std::function<void(T&&)>& consume) {
    try {
      while (std::optional<Batch> batch = pop()) {
        for (qsizetype i = 0; i < batch->count; ++i) consume(std::move(batch->items[i]));
        giveBack(std::move(*batch));
      }
    } catch (...) {
      stop();
      producer_.join();
      throw;
    }
    producer_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

  // Both at once: `produce` on a thread of its own, `consume` on this one.
  static void run(const std::function<void(const Put&)>& produce,
                  const std::function<void(T&&)>& consume) {
    Handoff handoff(produce);
    handoff.drain(consume);
  }

 private:
  // `count` items in use; those after them are left from an earlier use of
  // the batch, to be assigned over.
  struct Batch {
    QList<T> items;
    qsizetype count = 0;
  };
  // Thrown into the producer when the consumer has stopped it.
  struct Stopped {};

  void push(T&& item) {
    if (filling_.count < filling_.items.size()) {
      filling_.items[filling_.count] = std::move(item);
    } else {
      if (filling_.items.isEmpty()) filling_.items.reserve(kBatchSize);
      filling_.items.append(std::move(item));
    }
    if (++filling_.count >= kBatchSize) flush();
  }

  void flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || waiting_.size() < kMaxBatches; });
    if (stopped_) throw Stopped{};
    if (filling_.count > 0) {
      waiting_.append(std::exchange(filling_, {}));
      if (!usedBatches_.isEmpty()) filling_ = usedBatches_.takeLast();
    }
    changed_.notify_all();
  }

  void giveBack(Batch&& batch) {
    batch.count = 0;
    std::lock_guard lock(mutex_);
    usedBatches_.append(std::move(batch));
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
  QList<Batch> usedBatches_;  // handed back by the user, for the maker to fill again
  Batch filling_;             // the producer's own, not yet handed over
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
  // Last, so that it starts once everything it uses is made.
  std::thread producer_;
};
