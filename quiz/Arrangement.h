#pragma once

#include <QString>
#include <array>

#include "AnswerKind.h"

// Which answer each of Button1..Button3 carries for `answerPos` (1..3): the
// right answer lands on the button numbered `answerPos`, and the two wrong
// answers follow it in their cyclic order:
//   1: Correct   Mistake1  Mistake2
//   2: Mistake2  Correct   Mistake1
//   3: Mistake1  Mistake2  Correct
std::array<AnswerKind, 3> arrangement(int answerPos);

// The texts of Button1..Button3 by that arrangement.
std::array<QString, 3> arrangeAnswers(int answerPos, const QString& correct,
                                      const QString& mistake1, const QString& mistake2);
