#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "AnswerKind.h"

// What was kept of each answer of a quiz: the question as it was shown, which
// answer was chosen, on which button and after how long. Plain values, so
// that the analyses are computed and tested without any table.

// The texts of a question as the quiz showed them.
struct ShownQuestion {
  qint64 questionId = 0;
  QString question;
  QString correct;
  QString mistake1;
  QString mistake2;

  friend bool operator==(const ShownQuestion&, const ShownQuestion&) = default;
};

struct RecordedAnswer {
  ShownQuestion shown;
  AnswerKind chosen = AnswerKind::Right;
  int position = 0;    // the button clicked, 1 to 3
  double seconds = 0;  // from showing the question to the answer
};

// The result a quiz stored in Krecord.DB, as the reports show it.
struct ResultKey {
  qint64 userId = 0;
  QString bookName;
  QDateTime when;
  double rate = 0;
};

// One finished quiz with its answers, in the order they were given.
struct RecordedQuiz {
  ResultKey result;
  QList<RecordedAnswer> answers;
};

// An answer given in a review of a book (今日の復習), which has no result:
// the learner, the question, when the review was stored, whether right.
struct ReviewedAnswer {
  qint64 userId = 0;
  qint64 questionId = 0;
  QDateTime when;
  bool right = false;
};
