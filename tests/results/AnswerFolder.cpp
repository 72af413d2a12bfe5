/*
 * Fills a temporary folder with a results table and an answers table through plain SQL, and reads
 * them back as lists of text that tests can compare. The constructor creates both tables first and
 * then opens them, as openFile does not create files. A result and its answers share no key but
 * user, book and time text, so both inserts of a quiz must be given the same values. Reading goes
 * two ways: raw rows straight from the table, and whole quizzes through AnswerRecords.
 */
#include "AnswerFolder.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <algorithm>

#include "AnswerRecords.h"
#include "AnswerTable.h"
#include "BookPath.h"
#include "FieldValue.h"
#include "SqliteDb.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

// Minutes count from 08:00 on 1 June 2024 and may be negative: at(-30) is 07:30, and at(40, 250)
// is a quarter of a second after 08:40.
QString at(int minute, int ms = 0) {
  return FieldValue::dateTimeText(
      QDateTime(QDate(2024, 6, 1), QTime(8, 0)).addSecs(qint64(minute) * 60).addMSecs(ms));
}

// Without SQLITE_OPEN_CREATE a missing file is an error and not a new empty database. NOMUTEX
// means a connection must not be used by two threads at once.
SqliteDb openFile(const QString& path) {
  return SqliteDb::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, path, StoreAction::Open);
}

// Derived from the present layout by taking away the Kind column and the UserID index, so other
// changes to the layout carry over to it.
TableLayout olderAnswerLayout() {
  TableLayout layout = Layouts::answer();
  layout.fields.removeIf([](const FieldDef& field) { return field.name == Col::Kind; });
  layout.indexes.removeIf([](const IndexDef& index) { return index.column == Col::UserID; });
  return layout;
}

void insertResult(const SqliteDb& db, qint64 user, const QString& book, double rate,
                  const QString& when) {
  SqliteStmt insert = db.prepare(
      QStringLiteral("INSERT INTO data (UserID, BookName, Rate, EDate) VALUES (?1, ?2, ?3, ?4)"),
      StoreAction::Write);
  insert.bind(1, user);
  insert.bind(2, book);
  insert.bind(3, rate);
  insert.bind(4, when);
  insert.step(StoreAction::Write);
}

// Answers at the places `nos` of a quiz; a review's (kind 1) when `review`.
void insertAnswers(const SqliteDb& db, bool withKinds, qint64 user, const QString& book,
                   const QString& when, const QList<int>& nos, bool review = false) {
  // Kind is added as the last column and as parameter 13 only when the table has it; naming it for
  // the older table would make the statement fail to prepare.
  SqliteStmt insert = db.prepare(
      QStringLiteral("INSERT INTO data (UserID, BookName, EDate, QuestionNo, QuestionID, "
                     "Question, Correct, Mistake1, Mistake2, Choice, Button, Seconds%1) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12%2)")
          .arg(withKinds ? QStringLiteral(", Kind") : QString(),
               withKinds ? QStringLiteral(", ?13") : QString()),
      StoreAction::Write);
  for (const int no : nos) {
    // Gives ids from 100 to 110: place 1 of user 1 is 100 + 8 = 108, place 5 is 100 + 36 % 11 =
    // 103. As 7 and 11 have no common factor, up to 11 consecutive places get different ids,
    // mostly out of step with the order of the places.
    const qint64 id = 100 + (no * 7 + user) % 11;
    insert.bind(1, user);
    insert.bind(2, book);
    insert.bind(3, when);
    insert.bind(4, no);
    insert.bind(5, id);
    insert.bind(6, QStringLiteral("%1の問題%2").arg(book).arg(id));
    insert.bind(7, QStringLiteral("正%1").arg(id));
    insert.bind(8, QStringLiteral("誤%1A").arg(id));
    insert.bind(9, QStringLiteral("誤%1B").arg(id));
    insert.bind(10, (no + user) % 3);
    insert.bind(11, 1 + no % 3);
    insert.bind(12, 1.5 + no);
    if (withKinds) insert.bind(13, review ? 1 : 0);
    insert.step(StoreAction::Write);
    // The statement is prepared once and must be reset before the next answer can be bound.
    insert.reset();
  }
}

QStringList allRows(const QString& path) {
  const SqliteDb db = openFile(path);
  // Ordering by rowid shows how the rows lie in the table, which is what a test of reordering has
  // to see.
  SqliteStmt rows =
      db.prepare(QStringLiteral("SELECT * FROM data ORDER BY rowid"), StoreAction::Read);
  QStringList found;
  while (rows.step(StoreAction::Read)) {
    QStringList values;
    for (int i = 0; i < rows.columnCount(); ++i) {
      // Null is written out, so it can't be mistaken for an empty text.
      const QVariant value = rows.column(i);
      values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
    }
    found << values.join(QLatin1Char('|'));
  }
  return found;
}

}  // namespace

AnswerFolder::AnswerFolder(bool withKinds) {
  TableFile::create(QDir(path()).filePath(DataFiles::kRecord), Layouts::record());
  if (withKinds)
    AnswerTable::prepare(path(), session);
  else
    TableFile::create(answers(), olderAnswerLayout());
  const SqliteDb results = openFile(QDir(path()).filePath(DataFiles::kRecord));
  const SqliteDb kept = openFile(answers());
  const QStringList names = books();
  // Quizzes of the three books in turn, by four learners.
  for (int quiz = 0; quiz < 24; ++quiz) {
    // Books repeat every 3 quizzes and users every 4, so the 24 quizzes cover each of the 12 pairs
    // twice. Quiz 13 is the second book, user 2, rate 58.5, at 08:13.
    const QString& book = names[quiz % names.size()];
    const qint64 user = 1 + quiz % 4;
    insertResult(results, user, book, quiz * 4.5, at(quiz));
    insertAnswers(kept, withKinds, user, book, at(quiz), {1, 2, 3, 4, 5});
  }
  // Stored late, taken early: a result kept pending.
  insertResult(results, 2, names[0], 60, at(-30));
  // 07:30 is earlier than every quiz of the loop, yet these rows come after them in the table.
  insertAnswers(kept, withKinds, 2, names[0], at(-30), {1, 2, 3});
  // Two learners finishing at once, the later user stored first.
  insertResult(results, 7, names[1], 80, at(40, 250));
  // User 7 goes in before user 3 with the same book and time, so neither time nor order of storing
  // puts the users in ascending order.
  insertAnswers(kept, withKinds, 7, names[1], at(40, 250), {1, 2});
  insertResult(results, 3, names[1], 20, at(40, 250));
  insertAnswers(kept, withKinds, 3, names[1], at(40, 250), {1, 2});
  // A result stored before answers were kept.
  insertResult(results, 9, names[0], 50, at(-90));
  // Answers stored out of the book's order.
  insertResult(results, 4, names[2], 40, at(45));
  insertAnswers(kept, withKinds, 4, names[2], at(45), {3, 1, 2});
  // A review's answers: no result.
  if (withKinds) insertAnswers(kept, withKinds, 1, names[0], at(50), {1, 2}, true);
}

QString AnswerFolder::answers() const { return QDir(path()).filePath(DataFiles::kAnswer); }

QStringList AnswerFolder::books() {
  return {QStringLiteral("歴史"), QStringLiteral("数学"), QStringLiteral("理科")};
}

void AnswerFolder::addQuiz(const QString& book, qint64 user, int minute, int answers) {
  // Tells which layout the table has from its first row: n columns are joined by n - 1 bars, and
  // the older table has one fewer. This relies on the table not being empty and on no value in
  // that row containing a bar.
  const bool withKinds =
      rows().value(0).count(QLatin1Char('|')) == Layouts::answer().fields.size() - 1;
  const SqliteDb results = openFile(QDir(path()).filePath(DataFiles::kRecord));
  const SqliteDb kept = openFile(this->answers());
  QList<int> nos;
  for (int no = 1; no <= answers; ++no) nos << no;
  insertResult(results, user, book, 75, at(minute));
  insertAnswers(kept, withKinds, user, book, at(minute), nos);
}

QStringList AnswerFolder::rows() const { return allRows(answers()); }

// Sorted as text, so two tables with the same rows in a different order compare equal.
QStringList AnswerFolder::sortedRows() const {
  QStringList found = rows();
  std::sort(found.begin(), found.end());
  return found;
}

QStringList AnswerFolder::quizzes() {
  QStringList found;
  for (const QString& book : books()) {
    // Goes book by book in the order of books(), and keeps the order in which quizzes and answers
    // are handed over, so a changed order shows as a difference.
    AnswerRecords::forEachBookQuiz(path(), book, session, [&](const RecordedQuiz& quiz) {
      QStringList answers;
      for (const RecordedAnswer& a : quiz.answers)
        answers << QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8")
                       .arg(a.shown.questionId)
                       .arg(a.shown.question, a.shown.correct, a.shown.mistake1, a.shown.mistake2)
                       .arg(int(a.chosen))
                       .arg(a.position)
                       .arg(a.seconds);
      found << QStringLiteral("%1 %2 %3 %4 [%5]")
                   .arg(quiz.result.bookName)
                   .arg(quiz.result.userId)
                   .arg(FieldValue::dateTimeText(quiz.result.when))
                   .arg(quiz.result.rate)
                   .arg(answers.join(QLatin1Char(' ')));
    });
  }
  return found;
}

QStringList AnswerFolder::indexes() const {
  const SqliteDb db = openFile(answers());
  SqliteStmt names =
      db.prepare(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index' ORDER BY name"),
                 StoreAction::Read);
  QStringList found;
  while (names.step(StoreAction::Read)) found << names.columnText(0);
  return found;
}
