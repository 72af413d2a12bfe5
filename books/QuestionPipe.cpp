/*
 * Wraps Handoff so that producer and consumer see only const references; each question is copied
 * on its way in.
 */
#include "QuestionPipe.h"

// `produce` is captured by value, so the function handed on does not depend on the caller's
// argument.
QuestionPipe::QuestionPipe(const Produce& produce)
    : handoff_([produce](const Handoff<BookQuestion::Question>::Put& put) {
        produce(
            [&](const BookQuestion::Question& question) { put(BookQuestion::Question(question)); });
      }) {}

void QuestionPipe::drain(const Take& consume) {
  handoff_.drain([&](BookQuestion::Question&& question) { consume(question); });
}

void QuestionPipe::run(const Produce& produce, const Take& consume) {
  QuestionPipe pipe(produce);
  pipe.drain(consume);
}
