#pragma once

#include <QTime>

// Draws AnswerPos (1, 2 or 3) uniformly, from a generator seeded afresh with
// the UTC time of day in milliseconds: ((h * 60 + m) * 60 + s) * 1000 + ms.
int drawAnswerPos(const QTime& utcTimeOfDay);
// The same with the current UTC time of day.
int drawAnswerPos();
