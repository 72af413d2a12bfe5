#include "QuestionPipe.h"

void QuestionPipe::run(
    const std::function<void(const std::function<void(const BookQuestion::Question&)>&)>& produce,
    const std::function<void(const BookQuestion::Question&)>& consume) {
  using Pipe = Handoff<BookQuestion::Question>;
  Pipe::run(
      [&](const Pipe::Put& put) {
        produce(
            [&](const BookQuestion::Question& question) { put(BookQuestion::Question(question)); });
      },
      [&](BookQuestion::Question&& question) { consume(question); });
}
