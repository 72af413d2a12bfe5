#pragma once

#include <QString>
#include <array>

// The texts of Button1..Button3 for one question. The right answer lands on
// the button numbered `answerPos` (1..3); the two wrong answers follow it in
// their cyclic order:
//   1: Correct   Mistake1  Mistake2
//   2: Mistake2  Correct   Mistake1
//   3: Mistake1  Mistake2  Correct
std::array<QString, 3> arrangeAnswers(int answerPos, const QString& correct,
                                      const QString& mistake1, const QString& mistake2);
