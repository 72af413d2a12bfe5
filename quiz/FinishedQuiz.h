#pragma once

#include <QDateTime>
#include <QString>

// One finished quiz, as it is to be stored: today the four columns of its
// row in Krecord.DB. It is the unit that is stored in one transaction and
// kept pending when it cannot be stored, so what a finished quiz must keep
// besides its result belongs here.
struct FinishedQuiz {
  qint64 userId = 0;
  QString bookName;
  double rate = 0;
  QDateTime finishedAt;  // local time, to the millisecond

  friend bool operator==(const FinishedQuiz&, const FinishedQuiz&) = default;
};
