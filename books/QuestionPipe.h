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

  using Take = std::function<void(const BookQuestion::Question&)>;
  using Produce = std::function<void(const Take&)>;

  // Starts `produce` on a thread of its own at once, handing it a function
  // that puts one question into the pipe, so that the file is read while the
  // caller makes ready what the questions go into. A pipe that is not
  // drained stops the producer and waits for it when it goes.
  explicit QuestionPipe(const Produce& produce);

  // Calls `consume` with each question in order on the calling thread. An
  // exception of the producer is thrown here once the questions before it
  // are consumed; one of `consume` stops the producer (its next question
  // throws) and is thrown once it has ended. Called once.
  void drain(const Take& consume);

  // Both at once.
  static void run(const Produce& produce, const Take& consume);

 private:
  Handoff<BookQuestion::Question> handoff_;
};
