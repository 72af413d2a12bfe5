#pragma once

#include <QList>
#include <random>

#include "BookDraw.h"

// The places (0 for the book's first row) of the questions a quiz asks of a
// book of `total` questions, in the order they are asked: every set of
// `settings.count` questions is drawn with the same chance (all of them when
// the count is 0 or not below `total`), asked in the book's order or, when
// shuffled, in any order with the same chance.
QList<qint64> drawQuestions(qint64 total, const DrawSettings& settings, std::mt19937_64& random);
