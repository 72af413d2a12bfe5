/*
 * Reads and writes the questions of a book file in bulk, straight through SQLite statements. Each
 * operation opens the file through openBook, which refuses a table without the book's columns
 * before a row is touched. The texts pass between a Question and the text columns in the order of
 * BookQuestion's values, which must stay the order of the columns. Each writing operation runs in
 * a single transaction, so a failure or a cancel part of the way leaves the book as it was.
 */
#include "BookBulk.h"

#include "FieldValue.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableConnection.h"
#include "TableSchema.h"

namespace BookBulk {
namespace {

// How often the progress is told, in rows.
constexpr int kProgressStep = 1000;

// Thrown inside the transaction to roll it back when the user cancels.
struct Cancelled {};

// Refuses a table whose column names differ from the template's: the same
// test a book passes when it is chosen.
void requireBook(const TableConnection& table) {
  // Number, order and spelling of the names must all agree, because the code below finds columns
  // by their position. Types and capacities are not compared.
  QStringList names;
  for (const FieldDef& field : table.fields) names.append(field.name);
  QStringList expected;
  for (const FieldDef& field : Layouts::book().fields) expected.append(field.name);
  if (names != expected)
    throwStoreError(table.db.path(), StoreAction::Open, StoreCause::ColumnMismatch,
                    QStringLiteral("問題集ではありません (列が %1 です)")
                        .arg(names.join(QStringLiteral(", "))));
}

TableConnection openBook(const QString& path, TableAccess access, const TSession& session) {
  TableConnection table = openTableFile(path, access, session);
  requireBook(table);
  return table;
}

// The text columns as the file declares them (capacities from the file).
QList<FieldDef> textFields(const TableConnection& table) {
  // Column 0 is the id, so the texts start at 1. The INSERT statements below write out five
  // placeholders for them, which have to change along with kFieldCount.
  return table.fields.mid(1, BookQuestion::kFieldCount);
}

QString columnList(const QList<FieldDef>& fields) {
  QStringList names;
  for (const FieldDef& field : fields) names.append(quoteIdentifier(field.name));
  return names.join(QStringLiteral(", "));
}

// Binds the texts to consecutive parameters from firstIndex, counted from 1 as SQLite does: 1 when
// the texts stand alone, 2 when the id comes before them. The path goes to toStored along with the
// field as the file declares it.
void bindQuestion(SqliteStmt& insert, int firstIndex, const QList<FieldDef>& fields,
                  const BookQuestion::Question& question, const QString& path) {
  const QStringList values = BookQuestion::values(question);
  for (int c = 0; c < fields.size(); ++c)
    insert.bind(firstIndex + c, FieldValue::toStored(fields[c], values[c], path));
}

}  // namespace

QList<Row> readRows(const QString& bookPath, const TSession& session) {
  const TableConnection table = openBook(bookPath, TableAccess::ReadOnly, session);
  const QList<FieldDef> fields = textFields(table);
  SqliteStmt select =
      table.db.prepare(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                           .arg(quoteIdentifier(table.fields[0].name), columnList(fields),
                                quoteIdentifier(TableSchema::kTableName)),
                       StoreAction::Read);
  QList<Row> rows;
  // The id is result column 0, so text c is read from column c + 1. Rows come in ascending order
  // of id.
  while (select.step(StoreAction::Read)) {
    QStringList values;
    for (int c = 0; c < fields.size(); ++c) values.append(select.columnText(c + 1));
    rows.append({select.columnInt64(0), BookQuestion::fromValues(values)});
  }
  return rows;
}

// Adds the questions after those already there, leaving the id column out so that SQLite numbers
// the rows. Returns false only for a cancel, in which case none of the questions are kept; errors
// are thrown. An empty progress function is allowed and means the run cannot be cancelled.
bool append(const QString& bookPath, const TSession& session,
            const QList<BookQuestion::Question>& questions, const Progress& progress) {
  const TableConnection table = openBook(bookPath, TableAccess::ReadWrite, session);
  const QList<FieldDef> fields = textFields(table);
  const qint64 total = questions.size();
  try {
    table.db.writeTransaction([&] {
      SqliteStmt insert =
          table.db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?)")
                               .arg(quoteIdentifier(TableSchema::kTableName), columnList(fields)),
                           StoreAction::Write);
      for (qint64 i = 0; i < total; ++i) {
        // Asked before the row is written, at every multiple of kProgressStep. For 2500 questions
        // the calls pass 0, 1000 and 2000, and the one after the loop passes 2500.
        if (progress && i % kProgressStep == 0 && !progress(i, total)) throw Cancelled{};
        bindQuestion(insert, 1, fields, questions[i], bookPath);
        insert.step(StoreAction::Write);
        // The statement is prepared once for all rows and must be reset before its parameters can
        // be bound again.
        insert.reset();
      }
      // Still inside the transaction, so a cancel at the full count also undoes everything. With
      // no questions this is the only call, with 0 of 0.
      if (progress && !progress(total, total)) throw Cancelled{};
    });
  } catch (const Cancelled&) {
    return false;
  }
  return true;
}

// Writes rows under the ids they already carry, unlike append, and keeps later ids from falling
// below nextIdAtLeast. A value of 1 or less asks for nothing beyond the ids inserted.
void insertWithIds(const QString& bookPath, const TSession& session, const QList<Row>& rows,
                   qint64 nextIdAtLeast) {
  const TableConnection table = openBook(bookPath, TableAccess::ReadWrite, session);
  const QList<FieldDef> fields = textFields(table);
  const QString data = quoteIdentifier(TableSchema::kTableName);
  table.db.writeTransaction([&] {
    SqliteStmt insert =
        table.db.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?, ?, ?, ?, ?)")
                             .arg(data, quoteIdentifier(table.fields[0].name), columnList(fields)),
                         StoreAction::Write);
    for (const Row& row : rows) {
      insert.bind(1, row.id);
      bindQuestion(insert, 2, fields, row.question, bookPath);
      insert.step(StoreAction::Write);
      insert.reset();
    }
    // SQLite raises the sequence to the largest id inserted; a larger number
    // that the old table had already given out is kept as well.
    if (nextIdAtLeast > 1) {
      // The first statement makes the table's sequence row when there is none, as when rows is
      // empty; without it the UPDATE would change nothing. seq holds the last id given out, hence
      // the minus 1: with 40 as the largest id inserted and nextIdAtLeast 50, seq becomes max(40,
      // 49) = 49 and the next question gets 50. With 30 it stays at 40.
      for (const QString& sql :
           {QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :name, 0 WHERE NOT "
                           "EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :name)"),
            QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, :seq) WHERE name = :name")}) {
        SqliteStmt statement = table.db.prepare(sql, StoreAction::Write);
        statement.bind(":name", TableSchema::kTableName);
        statement.bind(":seq", nextIdAtLeast - 1);
        statement.step(StoreAction::Write);
      }
    }
  });
}

}  // namespace BookBulk
