#include "ResultStore.h"

#include <sqlite3.h>

#include <QDir>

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
// The first three link an answer to its result.
const QStringList kAnswerColumns{Col::UserID,     Col::BookName, Col::EDate,   Col::QuestionNo,
                                 Col::QuestionID, Col::Question, Col::Correct, Col::Mistake1,
                                 Col::Mistake2,   Col::Choice,   Col::Button,  Col::Seconds};

// The values of the columns after the link.
QVariantList answerValues(const KeptAnswer& answer) {
  return {answer.questionNo, answer.questionId,  answer.question, answer.correct, answer.mistake1,
          answer.mistake2,   int(answer.choice), answer.button,   answer.seconds};
}

// The data folder's result table opened for writing, with the answers table
// attached to the same connection once a quiz with answers comes, so that
// one transaction covers both files.
class ResultWriter {
 public:
  ResultWriter(TSession& session, const QString& dataFolder)
      : session_(session), dataFolder_(dataFolder) {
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
  }

  // A quiz with its values converted as the tables store them, done before
  // any transaction starts, so that a value the tables cannot hold fails
  // before anything is written.
  struct Rows {
    QVariantList record;
    QList<QVariantList> answers;
  };
  Rows converted(const FinishedQuiz& quiz) {
    Rows rows;
    if (!quiz.answers.isEmpty()) {
      attachAnswers();
      // The link is the same for every answer: converted once.
      const QVariantList link{answer_->converted(0, quiz.userId),
                              answer_->converted(1, quiz.bookName),
                              answer_->converted(2, quiz.finishedAt)};
      rows.answers.reserve(quiz.answers.size());
      for (const KeptAnswer& kept : quiz.answers) {
        QVariantList row = link;
        const QVariantList values = answerValues(kept);
        for (int i = 0; i < values.size(); ++i)
          row << answer_->converted(int(link.size()) + i, values[i]);
        rows.answers << row;
      }
    }
    rows.record = record_->converted({quiz.userId, quiz.bookName, quiz.rate, quiz.finishedAt});
    return rows;
  }

  // Inside a transaction: writes `rows` unless, for a quiz kept pending, an
  // identical result row is there already. Whether it was written.
  bool write(const Rows& rows, QuizOrigin origin) {
    if (origin == QuizOrigin::Pending) {
      for (int i = 0; i < rows.record.size(); ++i) existing_.bind(i + 1, rows.record[i]);
      const bool there = existing_.step(StoreAction::Write);
      existing_.reset();
      if (there) return false;
    }
    record_->run(rows.record);
    for (const QVariantList& row : rows.answers) answer_->run(row);
    return true;
  }

  const SqliteDb& db() const { return table_->db; }

 private:
  void attachAnswers() {
    if (answer_) return;
    const QString answerPath = AnswerTable::prepare(dataFolder_, session_);
    const QList<FieldDef> fields = AnswerTable::attach(table_->db, answerPath, kAnswers);
    answer_.emplace(table_->db, kAnswers + QStringLiteral(".") + TableSchema::kTableName, fields,
                    kAnswerColumns, answerPath);
  }

  const QString kData = QStringLiteral("main.") + TableSchema::kTableName;
  TSession& session_;
  QString dataFolder_;
  QString path_;
  std::optional<TableConnection> table_;
  std::optional<RowInsert> record_;
  std::optional<RowInsert> answer_;
  SqliteStmt existing_;
};

}  // namespace

bool storeFinishedQuiz(TSession& session, const QString& dataFolder, const FinishedQuiz& quiz,
                       QuizOrigin origin) {
  ResultWriter writer(session, dataFolder);
  const ResultWriter::Rows rows = writer.converted(quiz);
  bool inserted = false;
  writer.db().writeTransaction([&] { inserted = writer.write(rows, origin); });
  return inserted;
}

int storeFinishedQuizzes(TSession& session, const QString& dataFolder,
                         const QList<FinishedQuiz>& quizzes) {
  if (quizzes.isEmpty()) return 0;
  ResultWriter writer(session, dataFolder);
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
