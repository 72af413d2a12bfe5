#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>
#include <functional>

#include "ClassroomClient.h"

// Runs the event loop until `done` holds or `limitMs` passes; returns the
// milliseconds it took, or -1 when it never held.
inline qint64 runUntil(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return -1;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return timer.elapsed();
}

// A book whose right answers are "正", wrong ones "誤1" and "誤2".
inline QList<Classroom::BookRow> liveBook(int count) {
  QList<Classroom::BookRow> rows;
  for (int i = 1; i <= count; ++i)
    rows.append({i, QStringLiteral("問%1").arg(i), QStringLiteral("正"), QStringLiteral("誤1"),
                 QStringLiteral("誤2"), QStringLiteral("解説%1").arg(i)});
  return rows;
}

// A learner of the desktop's path: one client, one quiz.
struct LiveLearner {
  LiveLearner(const QString& connection, const QString& name, const QString& book)
      : client(connection), quiz(client.startQuiz(client.registerUser(name), book)) {}

  // Answers the next question with the right button or a wrong one (the
  // next after the right one, which is the book's 誤1, or the one after).
  void answer(const char* which) {
    const auto shown = client.nextQuestion(quiz.token);
    int right = 0;
    for (int b = 0; b < 3; ++b)
      if (shown->buttons[b] == QStringLiteral("正")) right = b + 1;
    const QString wanted = QString::fromUtf8(which);
    int position = right;
    for (int b = 0; b < 3; ++b)
      if (shown->buttons[b] == wanted) position = b + 1;
    client.answer(quiz.token, shown->place, position, 1.0);
  }

  ClassroomClient client;
  Classroom::QuizStart quiz;
};
