#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "AnswerKind.h"

// One answer of a finished quiz, as it is kept: the question with the texts
// as they were shown (so that later edits of the book do not change what
// was answered), which answer was chosen on which button, and how long it
// took.
struct KeptAnswer {
  qint64 questionNo = 0;  // its place in the quiz ("n" of "n / N")
  qint64 questionId = 0;
  QString question;
  QString correct;
  QString mistake1;
  QString mistake2;
  AnswerKind choice = AnswerKind::Right;
  int button = 1;  // 1..3
  double seconds = 0;

  friend bool operator==(const KeptAnswer&, const KeptAnswer&) = default;
};

// One finished quiz, as it is to be stored: its row in Krecord.DB and its
// answers in Kanswer.DB. It is the unit that is stored in one transaction
// and kept pending when it cannot be stored, so what a finished quiz must
// keep besides its result belongs here. A review (今日の復習) keeps only its
// answers, marked as a review's: no row, so no rate of the learner's.
struct FinishedQuiz {
  qint64 userId = 0;
  QString bookName;
  double rate = 0;
  QDateTime finishedAt;       // local time, to the millisecond
  QList<KeptAnswer> answers;  // in the order answered; none in results kept by older versions
  AnswerOrigin origin = AnswerOrigin::Quiz;

  bool isReview() const { return origin == AnswerOrigin::Review; }

  friend bool operator==(const FinishedQuiz&, const FinishedQuiz&) = default;
};
