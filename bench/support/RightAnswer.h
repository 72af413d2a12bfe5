#pragma once

#include <cstdio>
#include <cstdlib>

#include "FormQ.h"
#include "LocalQuizSource.h"

// The button carrying the right answer of the question `formQ` shows, as the
// book's own source drew it; the benchmarks answer right and wrong in turn.
inline int rightButton(const TFormQ& formQ) {
  const auto* local = dynamic_cast<const LocalQuizSource*>(formQ.quiz().source());
  if (!local) {
    std::fprintf(stderr, "the quiz is not on a book\n");
    std::exit(1);
  }
  return local->answerPos();
}
