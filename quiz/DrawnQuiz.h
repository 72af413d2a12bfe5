#pragma once

#include <QString>
#include <memory>
#include <random>

#include "QuizSource.h"

class TSession;

// The source of a quiz on a book file, chosen by the book's draw settings
// (BookDraw). With the default, every question in the book's order, it is
// the book read through its cursor (BookQuizSource), as a quiz always was.
// Otherwise the questions are drawn once, when the quiz starts, from the
// rows the book holds then (drawQuestions), and the quiz asks those: "n / N"
// counts the N drawn, and only they are answered and kept. `random` draws
// them; the overload without it uses a generator seeded once per run from
// the system's entropy. Throws StoreError when the book or its settings
// cannot be read.
std::unique_ptr<QuizSource> makeBookQuizSource(TSession& session, const QString& bookPath,
                                               const QString& bookName, std::mt19937_64& random);
std::unique_ptr<QuizSource> makeBookQuizSource(TSession& session, const QString& bookPath,
                                               const QString& bookName);
