#pragma once

#include <QList>
#include <random>

// How a quiz takes its questions from a book: all of them or a number drawn
// at random for each quiz (出題数), in the book's order or shuffled for each
// quiz (出題順). The default is what a quiz always did: every question, in
// the book's order.
struct DrawSettings {
  int count = 0;  // questions drawn for each quiz; 0 for all of them
  bool shuffled = false;

  friend bool operator==(const DrawSettings&, const DrawSettings&) = default;
};

// The places (0 for the book's first row) of the questions a quiz asks of a
// book of `total` questions, in the order they are asked: every set of
// `settings.count` questions is drawn with the same chance (all of them when
// the count is 0 or not below `total`), asked in the book's order or, when
// shuffled, in any order with the same chance.
QList<qint64> drawQuestions(qint64 total, const DrawSettings& settings, std::mt19937_64& random);
