#include "QuestionPipe.h"

#include <thread>

namespace {

// Thrown into the producer when the consumer has stopped it.
struct Stopped {};

}  // namespace

void QuestionPipe::push(const BookQuestion::Question& question) {
  filling_.append(question);
  if (filling_.size() >= kBatchSize) flush();
}

void QuestionPipe::flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || waiting_.size() < kMaxBatches; });
  if (stopped_) throw Stopped{};
  if (!filling_.isEmpty()) waiting_.append(std::exchange(filling_, {}));
  changed_.notify_all();
}

void QuestionPipe::finish(std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  finished_ = true;
  failure_ = std::move(failure);
  changed_.notify_all();
}

void QuestionPipe::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

std::optional<QuestionPipe::Batch> QuestionPipe::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || !waiting_.isEmpty(); });
  if (waiting_.isEmpty()) return std::nullopt;
  Batch batch = waiting_.takeFirst();
  changed_.notify_all();
  return batch;
}

void QuestionPipe::run(
    const std::function<void(const std::function<void(const BookQuestion::Question&)>&)>& produce,
    const std::function<void(const BookQuestion::Question&)>& consume) {
  QuestionPipe pipe;
  std::thread producer([&] {
    std::exception_ptr failure;
    try {
      produce([&](const BookQuestion::Question& question) { pipe.push(question); });
      pipe.flush();
    } catch (const Stopped&) {
    } catch (...) {
      failure = std::current_exception();
      // The questions taken before the failure still reach the writer.
      try {
        pipe.flush();
      } catch (const Stopped&) {
      }
    }
    pipe.finish(failure);
  });
  try {
    while (const std::optional<Batch> batch = pipe.pop())
      for (const BookQuestion::Question& question : *batch) consume(question);
  } catch (...) {
    pipe.stop();
    producer.join();
    throw;
  }
  producer.join();
  if (pipe.failure_) std::rethrow_exception(pipe.failure_);
}
