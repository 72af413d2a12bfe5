#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include "ClassroomClient.h"

// A finished quiz of a test whose review the learner has not seen yet. The
// server shows a test's right answers only once the teacher closes it, and
// only to the holder of the quiz's token, so the learner's side keeps the
// token until then (the desktop in a file of its own, the browser in a cookie).
struct TestQuiz {
  QUuid token;  // the learner's only proof of which quiz was theirs
  qint64 userId = 0;
  QString bookName;
};

// The rate a test's review tells: the stored one; for a quiz whose result
// never reached the server, the rate of the answers recorded. `rows` is not empty.
double reviewRate(const QList<Classroom::ReviewRow>& rows);
