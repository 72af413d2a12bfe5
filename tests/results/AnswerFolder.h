#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include "TSession.h"

// A small data folder of results and kept answers written straight into
// Krecord.DB and Kanswer.DB, as quizzes store them over time: several books'
// quizzes taken in turn, so that each book's answers lie among the others'.
// Among them the cases that make ordering hard: a quiz stored late with an
// earlier time (a pending one), two learners finishing in the same
// millisecond, a result without answers, answers stored out of the book's
// order, and a review's answers, which have no result.
class AnswerFolder {
 public:
  // `withKinds`: the answers table as it is made now; otherwise as made
  // before answers had a kind (no Kind column, no UserID index).
  explicit AnswerFolder(bool withKinds = true);

  QString path() const { return dir_.path(); }
  QString answers() const;
  static QStringList books();

  // Adds a quiz of `book` by `user` with its result and `answers` answers.
  void addQuiz(const QString& book, qint64 user, int minute, int answers);

  // Every row of Kanswer.DB with every column, in the order of the table.
  QStringList rows() const;
  // The same, in an order of their own, to compare what is kept.
  QStringList sortedRows() const;
  // Every quiz of every book as AnswerRecords::forEachBookQuiz gives them.
  QStringList quizzes();
  // The indexes of Kanswer.DB's table.
  QStringList indexes() const;

  TSession session;

 private:
  QTemporaryDir dir_;
  int stored_ = 0;
};
