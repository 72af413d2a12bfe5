#pragma once

#include <functional>

#include "BookQuestion.h"
#include "Handoff.h"

// Questions handed from a thread that reads and judges a file to the thread
// that writes them, in batches, so that the two work on the two cores at
// once (Handoff). At most kMaxBatches batches wait at any time: a fast
// reader waits for the writer rather than holding the file.
class QuestionPipe {
 public:
  static constexpr int kBatchSize = Handoff<BookQuestion::Question>::kBatchSize;
  static constexpr int kMaxBatches = Handoff<BookQuestion::Question>::kMaxBatches;

  // Runs `produce` on a thread of its own, handing it a function that puts
  // one question into the pipe, and calls `consume` with each question in
  // order on the calling thread. An exception of `produce` is thrown here
  // once the questions before it are consumed; one of `consume` stops the
  // producer (its next question throws) and is thrown once it has ended.
  static void run(
      const std::function<void(const std::function<void(const BookQuestion::Question&)>&)>& produce,
      const std::function<void(const BookQuestion::Question&)>& consume);
};
