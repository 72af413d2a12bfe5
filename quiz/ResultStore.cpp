#include "ResultStore.h"

#include <sqlite3.h>

#include <QDir>
#include <algorithm>

#include "AnswerTable.h"
#include "BookPath.h"
#include "FieldValue.h"
#include "SqliteDb.h"
#include "TSession.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "TableSchema.h"

namespace {

// The schema the answers table is attached as.
const QString kAnswers = QStringLiteral("answers");

const FieldDef& fieldNamed(const QList<FieldDef>& fields, const QString& name,
                           const QString& path) {
  for (const FieldDef& field : fields)
    if (field.name.compare(name, Qt::CaseInsensitive) == 0) return field;
  throwStoreError(path, StoreAction::Write, StoreCause::MissingColumn,
                  QStringLiteral("列 %1 がありません").arg(name));
}

// One INSERT into `table` (a schema-qualified `data`) of the columns
// `names`, each value converted as its column stores it.
class RowInsert {
 public:
  RowInsert(const SqliteDb& db, const QString& table, const QList<FieldDef>& fields,
            const QStringList& names, const QString& path)
      : path_(path) {
    QStringList columns, marks;
    for (const QString& name : names) {
      fields_ << fieldNamed(fields, name, path);
      columns << quoteIdentifier(fields_.last().name);
      marks << QStringLiteral("?%1").arg(fields_.size());
    }
    insert_ = db.prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        StoreAction::Write);
  }

  // Converted before the transaction starts, so that a value the table
  // cannot hold fails before anything is written.
  QVariant converted(int column, const QVariant& value) const {
    return FieldValue::toStored(fields_[column], value, path_);
  }
  QVariantList converted(const QVariantList& values) const {
    QVariantList stored;
    for (int i = 0; i < fields_.size(); ++i) stored << converted(i, values[i]);
    return stored;
  }

  void run(const QVariantList& stored) {
    for (int i = 0; i < stored.size(); ++i) insert_.bind(i + 1, stored[i]);
    try {
      insert_.step(StoreAction::Write);
    } catch (...) {
      insert_.reset();
      throw;
    }
    insert_.reset();
  }

  const QList<FieldDef>& fields() const { return fields_; }

 private:
  QString path_;
  QList<FieldDef> fields_;
  SqliteStmt insert_;
};

const QStringList kRecordColumns{Col::UserID, Col::BookName, Col::Rate, Col::EDate};
// The first three link an answer to its result. Kind follows when the file
// keeps it.
const QStringList kAnswerColumns{Col::UserID,     Col::BookName, Col::EDate,   Col::QuestionNo,
                                 Col::QuestionID, Col::Question, Col::Correct, Col::Mistake1,
                                 Col::Mistake2,   Col::Choice,   Col::Button,  Col::Seconds};

// The values of the columns after the link.
QVariantList answerValues(const KeptAnswer& answer) {
  return {answer.questionNo, answer.questionId,  answer.question, answer.correct, answer.mistake1,
          answer.mistake2,   int(answer.choice), answer.button,   answer.seconds};
}

bool anyReview(const QList<FinishedQuiz>& quizzes) {
  return std::any_of(quizzes.cbegin(), quizzes.cend(),
                     [](const FinishedQuiz& quiz) { return quiz.isReview(); });
}

// The data folder's result table opened for writing, with the answers table
// attached to the same connection once a quiz with answers comes, so that
// one transaction covers both files. With `reviews` the answers table is
// made to keep each answer's kind before anything is written.
class ResultWriter {
 public:
  ResultWriter(TSession& session, const QString& dataFolder, bool reviews)
      : session_(session), dataFolder_(dataFolder), reviews_(reviews) {
    path_ = TableFile::resolve(dataFolder, DataFiles::kRecord);
    if (path_.isEmpty())
      throwStoreError(QDir(dataFolder).filePath(DataFiles::kRecord), StoreAction::Open,
                      StoreCause::Missing);
    table_.emplace(openTableFile(path_, TableAccess::ReadWrite, session));
    // A results table that cannot be written (a read-only medium) is what the
    // user is told of, not the answers table that could not be made beside it.
    if (sqlite3_db_readonly(table_->db.get(), "main") == 1)
      throwStoreError(path_, StoreAction::Write, StoreCause::ReadOnly);
    record_.emplace(table_->db, kData, table_->fields, kRecordColumns, path_);
    QStringList same;
    for (int i = 0; i < record_->fields().size(); ++i)
      same
          << QStringLiteral("%1 IS ?%2").arg(quoteIdentifier(record_->fields()[i].name)).arg(i + 1);
    existing_ = table_->db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                       .arg(kData, same.join(QStringLiteral(" AND "))),
                                   StoreAction::Write);
    if (reviews_) attachAnswers();
  }

  // A quiz with its values converted as the tables store them, done before
  // any transaction starts, so that a value the tables cannot hold fails
  // before anything is written. A review has no result row: the link of
  // its answers (their first three values) tells whether it was stored.
  struct Rows {
    bool review = false;
    QVariantList record;
    QList<QVariantList> answers;
  };
  Rows converted(const FinishedQuiz& quiz) {
    Rows rows;
    rows.review = quiz.isReview();
    if (!quiz.answers.isEmpty()) {
      attachAnswers();
      // The link is the same for every answer: converted once.
      const QVariantList link{answer_->converted(0, quiz.userId),
                              answer_->converted(1, quiz.bookName),
                              answer_->converted(2, quiz.finishedAt)};
      QVariantList values;
      rows.answers.reserve(quiz.answers.size());
      for (const KeptAnswer& kept : quiz.answers) {
        QVariantList row = link;
        values = answerValues(kept);
        if (answerKinds_) values << int(quiz.origin);
        for (int i = 0; i < values.size(); ++i)
          row << answer_->converted(int(link.size()) + i, values[i]);
        rows.answers << row;
      }
    }
    if (!rows.review)
      rows.record = record_->converted({quiz.userId, quiz.bookName, quiz.rate, quiz.finishedAt});
    return rows;
  }

  // Inside a transaction: writes `rows` unless, for a quiz kept pending, an
  // identical result row (for a review, an answer of its link) is there
  // already. Whether it was written.
  bool write(const Rows& rows, QuizOrigin origin) {
    if (rows.review && rows.answers.isEmpty()) return false;  // a review keeps nothing else
    if (origin == QuizOrigin::Pending && storedAlready(rows)) return false;
    if (!rows.review) record_->run(rows.record);
    for (const QVariantList& row : rows.answers) answer_->run(row);
    return true;
  }

  const SqliteDb& db() const { return table_->db; }

 private:
  bool storedAlready(const Rows& rows) {
    SqliteStmt& look = rows.review ? existingReview_ : existing_;
    const QVariantList& key = rows.review ? rows.answers.front() : rows.record;
    const int columns = rows.review ? 3 : int(key.size());
    for (int i = 0; i < columns; ++i) look.bind(i + 1, key[i]);
    const bool there = look.step(StoreAction::Write);
    look.reset();
    return there;
  }

  void attachAnswers() {
    if (answer_) return;
    const QString answerPath = reviews_ ? AnswerTable::prepareWithKinds(dataFolder_, session_)
                                        : AnswerTable::prepare(dataFolder_, session_);
    const QList<FieldDef> fields = AnswerTable::attach(table_->db, answerPath, kAnswers);
    answerKinds_ = AnswerTable::keepsKinds(fields, answerPath);
    QStringList columns = kAnswerColumns;
    if (answerKinds_) columns << Col::Kind;
    const QString table = kAnswers + QStringLiteral(".") + TableSchema::kTableName;
    answer_.emplace(table_->db, table, fields, columns, answerPath);
    if (answerKinds_)
      existingReview_ = table_->db.prepare(
          QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS ?1 AND %3 IS ?2 AND %4 IS ?3 AND %5 = %6 "
                         "LIMIT 1")
              .arg(table, quoteIdentifier(answer_->fields()[0].name),
                   quoteIdentifier(answer_->fields()[1].name),
                   quoteIdentifier(answer_->fields()[2].name), quoteIdentifier(Col::Kind))
              .arg(int(AnswerOrigin::Review)),
          StoreAction::Write);
  }

  const QString kData = QStringLiteral("main.") + TableSchema::kTableName;
  TSession& session_;
  QString dataFolder_;
  QString path_;
  std::optional<TableConnection> table_;
  std::optional<RowInsert> record_;
  std::optional<RowInsert> answer_;
  bool reviews_ = false;
  bool answerKinds_ = false;  // the answers table keeps each answer's kind
  SqliteStmt existing_;
  SqliteStmt existingReview_;
};

}  // namespace

bool storeFinishedQuiz(TSession& session, const QString& dataFolder, const FinishedQuiz& quiz,
                       QuizOrigin origin) {
  ResultWriter writer(session, dataFolder, quiz.isReview());
  const ResultWriter::Rows rows = writer.converted(quiz);
  bool inserted = false;
  writer.db().writeTransaction([&] { inserted = writer.write(rows, origin); });
  return inserted;
}

int storeFinishedQuizzes(TSession& session, const QString& dataFolder,
                         const QList<FinishedQuiz>& quizzes) {
  if (quizzes.isEmpty()) return 0;
  ResultWriter writer(session, dataFolder, anyReview(quizzes));
  QList<ResultWriter::Rows> rows;
  rows.reserve(quizzes.size());
  for (const FinishedQuiz& quiz : quizzes) rows << writer.converted(quiz);
  int inserted = 0;
  writer.db().writeTransaction([&] {
    for (const ResultWriter::Rows& quiz : std::as_const(rows))
      inserted += writer.write(quiz, QuizOrigin::Pending) ? 1 : 0;
  });
  return inserted;
}
