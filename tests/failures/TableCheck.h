#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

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

}  // namespace TableCheck
