/*
 * Reads table files in two ways and checks what result writers left in them. integrity and
 * rowCount ask SQLite directly through firstColumn, while results and answers go through the
 * program's own store classes and copy the rows out. problemOf and answersProblem then compare
 * such rows with values that can be recomputed from the writer's number, the result's number and
 * the answer's number, so no record of what was written is needed.
 */
#include "TableCheck.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <cmath>

#include "AnswerTable.h"
#include "TableFile.h"

#include "BookPath.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableLayout.h"

namespace TableCheck {
namespace {

// Runs `sql` on the file opened read-only; every row's first column, as text.
QStringList firstColumn(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  QStringList values;
  // A failed open normally still yields a handle, which holds the message and has to be closed.
  // Failures are returned as text among the values, so integrity shows them in place of "ok".
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    values << QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return values;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    values << QStringLiteral("cannot run: ") + QString::fromUtf8(sqlite3_errmsg(db));
  } else {
    int rc;
    // The text pointer lasts only until the next step; fromUtf8 copies it in time.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
      values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // An error after some rows is added behind them, so a partial read cannot pass for a complete
    // one.
    if (rc != SQLITE_DONE) values << QStringLiteral("failed: ") + sqlite3_errmsg(db);
  }
  // After a failed prepare stmt is still null, which sqlite3_finalize accepts.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return values;
}

}  // namespace

QString integrity(const QString& path) {
  return firstColumn(path, "PRAGMA integrity_check").join(QLatin1Char('\n'));
}

int rowCount(const QString& path) {
  const QStringList count = firstColumn(path, "SELECT count(*) FROM data");
  bool ok = false;
  // An error text is not a number and extra values make the size differ from 1, so each failure
  // ends as -1, distinct from an empty table's 0.
  const int rows = count.size() == 1 ? count.front().toInt(&ok) : -1;
  return ok ? rows : -1;
}

QList<Result> results(const QString& folder) {
  // Declared in order of dependence: the table is destroyed first, then the database, then the
  // session.
  TSession session;
  TDatabase database(session);
  database.setPath(folder);
  TTable table(database);
  table.TableName = DataFiles::kRecord;
  table.ReadOnly = true;
  table.Open();
  QList<Result> rows;
  for (; !table.Eof(); table.Next()) {
    rows.append({table.Value(Col::UserID), table.Value(Col::BookName), table.Value(Col::Rate),
                 table.Value(Col::EDate)});
  }
  return rows;
}

QString problemOf(const Result& row, qint64 writer) {
  // Comes first because a null QVariant would convert to 0 or an empty string below and be
  // reported as a wrong value.
  if (row.userId.isNull() || row.bookName.isNull() || row.rate.isNull() || row.eDate.isNull())
    return QStringLiteral("a column is empty");
  if (row.userId.toLongLong() != writer)
    return QStringLiteral("UserID %1").arg(row.userId.toLongLong());
  if (row.bookName.toString() != QStringLiteral("writer%1").arg(writer))
    return QStringLiteral("BookName %1").arg(row.bookName.toString());
  const double rate = row.rate.toDouble();
  // Rate carries the result's number here, which answersProblem relies on. 2.5 differs from its
  // floor 2 and is refused; NaN fails the same comparison.
  if (rate < 1 || rate != std::floor(rate)) return QStringLiteral("Rate %1").arg(rate);
  if (!row.eDate.toDateTime().isValid()) return QStringLiteral("EDate is no date");
  return {};
}

QList<Answer> answers(const QString& folder) {
  // A missing table counts as no answers, so this is settled before Open.
  if (TableFile::resolve(folder, AnswerTable::kFileName).isEmpty()) return {};
  TSession session;
  TDatabase database(session);
  database.setPath(folder);
  TTable t(database);
  t.TableName = AnswerTable::kFileName;
  t.ReadOnly = true;
  t.Open();
  QList<Answer> rows;
  for (; !t.Eof(); t.Next()) {
    rows.append({t.Value(Col::UserID),
                 t.Value(Col::BookName),
                 t.Value(Col::EDate),
                 {t.AsInteger(Col::QuestionNo), t.AsInteger(Col::QuestionID),
                  t.AsString(Col::Question), t.AsString(Col::Correct), t.AsString(Col::Mistake1),
                  t.AsString(Col::Mistake2), AnswerKind(t.AsInteger(Col::Choice)),
                  int(t.AsInteger(Col::Button)), t.AsFloat(Col::Seconds)}});
  }
  return rows;
}

// Depends on its arguments alone, so writer and checker get equal values. For i = 4 the kind is 1,
// the button 2 and the seconds 2.0; the button stays within 1 to 3 for positive i, and halves are
// exact in a double.
KeptAnswer writerAnswer(qint64 writer, qint64 n, int i) {
  return {i,
          i,
          QStringLiteral("writer%1 の結果 %2 の問題 %3").arg(writer).arg(n).arg(i),
          QStringLiteral("正答%1").arg(i),
          QStringLiteral("誤答%1A").arg(i),
          QStringLiteral("誤答%1B").arg(i),
          AnswerKind(i % 3),
          i % 3 + 1,
          0.5 * i};
}

QString answersProblem(const QList<Result>& results, const QList<Answer>& answers, int perResult) {
  const auto key = [](const QVariant& userId, const QVariant& bookName, const QVariant& eDate) {
    return QStringLiteral("%1|%2|%3")
        .arg(userId.toString(), bookName.toString(),
             eDate.toDateTime().toString(Qt::ISODateWithMs));
  };
  // Each list keeps the order in which the rows were read, and the comparison below depends on
  // that order.
  QMap<QString, QList<KeptAnswer>> byResult;
  for (const Answer& row : answers)
    byResult[key(row.userId, row.bookName, row.eDate)] << row.answer;
  for (const Result& result : results) {
    const QString linked = key(result.userId, result.bookName, result.eDate);
    // take removes the group, so whatever remains after the loop belongs to no result. A second
    // result with the same key finds nothing left and is reported when perResult is above 0.
    const QList<KeptAnswer> found = byResult.take(linked);
    QList<KeptAnswer> expected;
    for (int i = 1; i <= perResult; ++i)
      expected << writerAnswer(result.userId.toLongLong(), qint64(result.rate.toDouble()), i);
    // Compares content and order as well as number, so the message can read "2 answers of its 2"
    // when one of them differs.
    if (found != expected)
      return QStringLiteral("result %1 has %2 answers of its %3")
          .arg(linked)
          .arg(found.size())
          .arg(perResult);
  }
  if (!byResult.isEmpty())
    return QStringLiteral("%1 answers belong to no result, as %2")
        .arg(byResult.first().size())
        .arg(byResult.firstKey());
  return {};
}

}  // namespace TableCheck
