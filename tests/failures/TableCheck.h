#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "FinishedQuiz.h"

// Looks at table files after a failure, from outside the program.
namespace TableCheck {

// The report of SQLite's "PRAGMA integrity_check" on the file, opened
// read-only: "ok" for a sound file, else what is wrong.
QString integrity(const QString& path);

// Rows of the file's table, counted by SQLite.
int rowCount(const QString& path);

// One row of Krecord.DB as the program reads it back; a column is null when
// the row holds nothing there.
struct Result {
  QVariant userId;
  QVariant bookName;
  QVariant rate;
  QVariant eDate;
};

// Every row of "Krecord.DB" in `folder`, read through the store (which first
// rolls back a write that was cut off, as the program does).
QList<Result> results(const QString& folder);

// What is wrong with a row a result writer stored: empty when each column
// has a value of its kind, UserID is `writer`, BookName "writer<writer>" and
// Rate a whole number from 1.
QString problemOf(const Result& row, qint64 writer);

// One row of Kanswer.DB as the program reads it back.
struct Answer {
  QVariant userId;
  QVariant bookName;
  QVariant eDate;
  KeptAnswer answer;
};

// Every row of "Kanswer.DB" in `folder`, read through the store (which
// first rolls back a write that was cut off); none when there is no such
// table yet.
QList<Answer> answers(const QString& folder);

// The answer numbered `i` of result `n` of result writer `writer`.
KeptAnswer writerAnswer(qint64 writer, qint64 n, int i);

// What is wrong with the answers of result writers' results: empty when
// every result has exactly its `perResult` answers, each as the writer made
// it, and no answer belongs to no result.
QString answersProblem(const QList<Result>& results, const QList<Answer>& answers, int perResult);

}  // namespace TableCheck
