#include "Arrangement.h"

#include <QtGlobal>

std::array<QString, 3> arrangeAnswers(int answerPos, const QString& correct,
                                      const QString& mistake1, const QString& mistake2) {
  Q_ASSERT(answerPos >= 1 && answerPos <= 3);
  const std::array<QString, 3> cycle{correct, mistake1, mistake2};
  std::array<QString, 3> buttons;
  // Button b (0-based) shows the answer that stands (b - answerPos + 1) places
  // after the right one in the cycle.
  for (int b = 0; b < 3; ++b) buttons[b] = cycle[(b - (answerPos - 1) + 3) % 3];
  return buttons;
}
