#pragma once

#include <QList>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "BookQuestion.h"

// Questions handed from a thread that reads and judges a file to the thread
// that writes them, in batches, so that the two work on the two cores at
// once. At most kMaxBatches batches wait at any time: a fast reader waits
// for the writer rather than holding the file.
class QuestionPipe {
 public:
  static constexpr int kBatchSize = 256;
  static constexpr int kMaxBatches = 16;

  // Runs `produce` on a thread of its own, handing it a function that puts
  // one question into the pipe, and calls `consume` with each question in
  // order on the calling thread. An exception of `produce` is thrown here
  // once the questions before it are consumed; one of `consume` stops the
  // producer (its next question throws) and is thrown once it has ended.
  static void run(
      const std::function<void(const std::function<void(const BookQuestion::Question&)>&)>& produce,
      const std::function<void(const BookQuestion::Question&)>& consume);

 private:
  using Batch = QList<BookQuestion::Question>;

  void push(const BookQuestion::Question& question);
  void flush();
  void finish(std::exception_ptr failure);
  void stop();
  std::optional<Batch> pop();

  std::mutex mutex_;
  std::condition_variable changed_;
  QList<Batch> waiting_;
  Batch filling_;  // the producer's own, not yet handed over
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};
