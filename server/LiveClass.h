#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// What the teacher's live view shows of the quizzes of one book started
// since a moment: the server's rows as they are (each quiz with its answers
// by place), and the rows per learner and per question made from them.
// Answers are kept by quiz and place, so an answer read twice (an
// announcement seen after a reload, or twice) is never counted twice.
namespace Live {

struct Answer {
  qint64 questionId = 0;
  QString question;
  QString chosenAnswer;  // "Correct", "Mistake1" or "Mistake2"
  bool right = false;
  QDateTime answered;
};

struct Quiz {
  qint64 quizId = 0;
  QString userName;
  QDateTime started;
  int questionCount = 0;
  std::optional<double> rate;  // set once the result is stored
  QMap<int, Answer> answers;   // by place
};

// A question of the book as published, for the chart's labels.
struct BookQuestion {
  qint64 questionId = 0;
  QString question;
  QString mistake1;
  QString mistake2;
};

// One learner: their latest quiz of the book since the start time.
struct LearnerRow {
  QString userName;
  int answered = 0;
  int questionCount = 0;
  int right = 0;
  bool finished = false;
  std::optional<double> rate;
  qint64 secondsSinceAnswer = 0;  // since the last answer, or since the start before the first
  bool idle = false;              // not finished and silent longer than the set time

  // "n / N": questions answered of the quiz's questions.
  QString progress() const;
};

// One question over every quiz since the start time.
struct QuestionRow {
  qint64 questionId = 0;
  QString question;
  QString mistake1;
  QString mistake2;
  int answered = 0;
  int right = 0;
  int mistake1Chosen = 0;
  int mistake2Chosen = 0;

  // The share right in percent; none before any answer.
  std::optional<double> rightPercent() const;
};

class ClassState {
 public:
  // Starts again from a full reading.
  void reset(const QList<BookQuestion>& questions, const QList<Quiz>& quizzes);
  // Takes in quizzes read again: their own columns replace what was known,
  // their answers are added to those known. True when anything was new (a
  // quiz, an answer or a result).
  bool update(const QList<Quiz>& quizzes);
  // The last place known of the quiz's answers; 0 when none is.
  int lastPlace(qint64 quizId) const;
  // A finished quiz has all its answers and its result: it changes no more.
  bool finished(qint64 quizId) const;

  // By name; `now` and the quizzes' times in the same clock.
  QList<LearnerRow> learners(const QDateTime& now, int idleSeconds) const;
  // In the book's order, then questions no longer in the book.
  QList<QuestionRow> questions() const;

  int answerCount() const;
  const QHash<qint64, Quiz>& quizzes() const { return quizzes_; }

 private:
  QList<BookQuestion> book_;
  QHash<qint64, Quiz> quizzes_;
};

}  // namespace Live
