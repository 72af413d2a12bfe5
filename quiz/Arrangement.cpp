#include "Arrangement.h"

#include <QtGlobal>

std::array<AnswerKind, 3> arrangement(int answerPos) {
  Q_ASSERT(answerPos >= 1 && answerPos <= 3);
  std::array<AnswerKind, 3> kinds{};
  // Button b (0-based) carries the answer that stands (b - answerPos + 1)
  // places after the right one in the cycle.
  for (int b = 0; b < 3; ++b) kinds[b] = AnswerKind((b - (answerPos - 1) + 3) % 3);
  return kinds;
}

std::array<QString, 3> arrangeAnswers(int answerPos, const QString& correct,
                                      const QString& mistake1, const QString& mistake2) {
  const std::array<QString, 3> cycle{correct, mistake1, mistake2};
  const std::array<AnswerKind, 3> kinds = arrangement(answerPos);
  std::array<QString, 3> buttons;
  for (int b = 0; b < 3; ++b) buttons[b] = cycle[int(kinds[b])];
  return buttons;
}
