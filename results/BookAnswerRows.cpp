#include "BookAnswerRows.h"

#include <sqlite3.h>

#include <QDir>
#include <QScopeGuard>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "AnswerKind.h"
#include "AnswerTable.h"
#include "BookPath.h"
#include "SqliteDb.h"
#include "StoreError.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableProtection.h"
#include "TableSchema.h"

namespace BookAnswerRows {

namespace {

const QString kRecordSchema = QStringLiteral("record");
const QString kRuns = QStringLiteral("temp.korubera_runs");

// The results table attached to the answers table's connection, checked as
// every opening checks it (a journal left by a cut-off write rolled back
// first), and looked at again once attached.
void attachResults(const SqliteDb& db, const QString& dataFolder, const TSession& session) {
  const QString path = TableFile::resolve(dataFolder, DataFiles::kRecord);
  if (path.isEmpty())
    throwStoreError(QDir(dataFolder).filePath(DataFiles::kRecord), StoreAction::Read,
                    StoreCause::Missing);
  openTableFile(path, TableAccess::ReadOnly, session);
  SqliteStmt attach =
      db.prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(kRecordSchema), StoreAction::Open);
  attach.bind(1, path);
  try {
    attach.step(StoreAction::Open);
    TableSchema::readFields(db, TableProtection::tableStatements(), kRecordSchema);
  } catch (const StoreError& error) {
    throwStoreError(path, StoreAction::Open, error.cause());
  }
}

bool sameValue(sqlite3_value* a, sqlite3_value* b) {
  const int type = sqlite3_value_type(a);
  if (type != sqlite3_value_type(b)) return false;
  switch (type) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT:
      return sqlite3_value_double(a) == sqlite3_value_double(b);
    case SQLITE_NULL:
      return true;
    default: {
      const int size = sqlite3_value_bytes(a);
      return size == sqlite3_value_bytes(b) &&
             std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), size_t(size)) == 0;
    }
  }
}

using Value = std::unique_ptr<sqlite3_value, decltype(&sqlite3_value_free)>;

// A column's value as last converted, converted again only when the stored
// value differs: a result's columns repeat over its answers, and a
// question's texts over the many quizzes that showed it, so most rows cost
// a comparison of bytes instead of a new string.
class Converted {
 public:
  const QVariant& of(const SqliteStmt& rows, int column) {
    sqlite3_value* now = sqlite3_column_value(rows.get(), column);
    if (!raw_ || !sameValue(raw_.get(), now)) {
      raw_.reset(sqlite3_value_dup(now));
      if (!raw_) throw std::bad_alloc();
      value_ = rows.column(column);
    }
    return value_;
  }

 private:
  Value raw_{nullptr, sqlite3_value_free};
  QVariant value_;
};

// The first sweep: the book's answers in the table's order through its
// BookName index, noted as runs of answers of one result (UserID, EDate),
// each with its first and last rowid. Only the link columns are read, and
// the kind: a review's answers (which have no result) make no run but are
// handed to `eachReview`, when it is given, with their question and choice.
void noteRuns(const SqliteDb& db, const QString& bookName, bool keepsKinds,
              const std::function<void(const ReviewRow&)>& eachReview) {
  const QString data = TableSchema::kTableName;
  db.exec(QStringLiteral("CREATE TEMP TABLE korubera_runs (%1 LONG, %2 TIMESTAMP, "
                         "First INTEGER, Last INTEGER)")
              .arg(quoteIdentifier(Col::UserID), quoteIdentifier(Col::EDate)),
          StoreAction::Read);
  // A file made before answers had a kind holds no review.
  const QString kindColumns =
      keepsKinds ? QStringLiteral(", %1, %2, %3")
                       .arg(quoteIdentifier(Col::Kind), quoteIdentifier(Col::QuestionID),
                            quoteIdentifier(Col::Choice))
                 : QString();
  SqliteStmt answers =
      db.prepare(QStringLiteral("SELECT rowid, %1, %2%3 FROM main.%4 WHERE %5 = ?1")
                     .arg(quoteIdentifier(Col::UserID), quoteIdentifier(Col::EDate), kindColumns,
                          data, quoteIdentifier(Col::BookName)),
                 StoreAction::Read);
  answers.bind(1, bookName);
  SqliteStmt insert = db.prepare(
      QStringLiteral("INSERT INTO %1 VALUES (?1, ?2, ?3, ?4)").arg(kRuns), StoreAction::Read);
  Value user(nullptr, sqlite3_value_free);
  Value when(nullptr, sqlite3_value_free);
  qint64 first = 0;
  qint64 last = 0;
  const auto endRun = [&] {
    if (!user) return;
    sqlite3_stmt* stmt = insert.get();
    sqlite3_bind_value(stmt, 1, user.get());
    sqlite3_bind_value(stmt, 2, when.get());
    sqlite3_bind_int64(stmt, 3, first);
    sqlite3_bind_int64(stmt, 4, last);
    insert.step(StoreAction::Read);
    insert.reset();
  };
  while (answers.step(StoreAction::Read)) {
    sqlite3_stmt* row = answers.get();
    if (keepsKinds && sqlite3_column_int64(row, 3) == qint64(AnswerOrigin::Review)) {
      if (eachReview)
        eachReview({sqlite3_column_int64(row, 1), answers.column(2).toString(),
                    sqlite3_column_int64(row, 4), sqlite3_column_int64(row, 5)});
      continue;
    }
    const qint64 rowid = sqlite3_column_int64(row, 0);
    if (user && sameValue(user.get(), sqlite3_column_value(row, 1)) &&
        sameValue(when.get(), sqlite3_column_value(row, 2))) {
      last = rowid;
      continue;
    }
    endRun();
    user.reset(sqlite3_value_dup(sqlite3_column_value(row, 1)));
    when.reset(sqlite3_value_dup(sqlite3_column_value(row, 2)));
    if (!user || !when) throwSqliteError(db.path(), StoreAction::Read, SQLITE_NOMEM);
    first = last = rowid;
  }
  endRun();
  db.exec(QStringLiteral("CREATE INDEX temp.korubera_runs_key ON korubera_runs (%1, %2)")
              .arg(quoteIdentifier(Col::EDate), quoteIdentifier(Col::UserID)),
          StoreAction::Read);
}

// The second sweep: the book's results in the order they were stored (a
// sort of the results alone), each joined to its runs and their answers
// read by rowid. The conditions on the link columns are those of every
// read through a result, so exactly the answers of the result are given;
// the runs only say where they lie. The CROSS JOINs keep that order of the
// loops and the LIMIT keeps the results' order from being merged away.
const QString kJoin = QStringLiteral(
    "SELECT r.\"UserID\", r.\"BookName\", r.\"EDate\", r.\"Rate\", a.\"QuestionID\", "
    "a.\"Question\", a.\"Correct\", a.\"Mistake1\", a.\"Mistake2\", a.\"Choice\", a.\"Button\", "
    "a.\"Seconds\", a.\"QuestionNo\" "
    "FROM (SELECT \"UserID\", \"BookName\", \"EDate\", \"Rate\" FROM record.data "
    "WHERE \"BookName\" = ?1 ORDER BY \"EDate\", \"UserID\" LIMIT -1) r "
    "CROSS JOIN temp.korubera_runs q CROSS JOIN main.data a "
    "WHERE q.\"EDate\" = r.\"EDate\" AND q.\"UserID\" = r.\"UserID\" "
    "AND a.rowid BETWEEN q.First AND q.Last "
    "AND +a.\"EDate\" = r.\"EDate\" AND +a.\"UserID\" = r.\"UserID\" "
    "AND +a.\"BookName\" = r.\"BookName\"");

// Where kJoin's columns lie: the result's four, then the answer's
// QuestionID and the four texts it was shown with, then the rest.
constexpr int kFirstAnswerColumn = 4;
constexpr int kQuestionId = kFirstAnswerColumn;
constexpr int kShownTexts = 4;

}  // namespace

void forEach(const QString& dataFolder, const QString& answerPath, const QString& bookName,
             const TSession& session, const std::function<void(const QList<QVariant>&)>& each,
             const std::function<void(const ReviewRow&)>& eachReview) {
  const TableConnection answers = openTableFile(answerPath, TableAccess::ReadOnly, session);
  const SqliteDb& db = answers.db;
  attachResults(db, dataFolder, session);
  db.exec(QStringLiteral("BEGIN"), StoreAction::Read);
  const auto end = qScopeGuard([&] {
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db.get(), "DROP TABLE IF EXISTS temp.korubera_runs", nullptr, nullptr, nullptr);
  });
  noteRuns(db, bookName, AnswerTable::keepsKinds(answers.fields, answerPath), eachReview);
  SqliteStmt rows = db.prepare(kJoin, StoreAction::Read);
  rows.bind(1, bookName);
  const int columns = rows.columnCount();
  QList<QVariant> values(columns);
  std::vector<Converted> result(kFirstAnswerColumn);
  // The texts each question was last read with, by its QuestionID.
  std::unordered_map<qint64, std::array<Converted, kShownTexts>> shown;
  while (rows.step(StoreAction::Read)) {
    for (int i = 0; i < kFirstAnswerColumn; ++i) values[i] = result[size_t(i)].of(rows, i);
    values[kQuestionId] = rows.column(kQuestionId);
    auto& texts = shown[values[kQuestionId].toLongLong()];
    for (int i = 0; i < kShownTexts; ++i)
      values[kQuestionId + 1 + i] = texts[size_t(i)].of(rows, kQuestionId + 1 + i);
    for (int i = kQuestionId + 1 + kShownTexts; i < columns; ++i) values[i] = rows.column(i);
    each(values);
  }
}

}  // namespace BookAnswerRows
