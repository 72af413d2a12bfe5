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

}  // namespace

bool storeFinishedQuiz(TSession& session, const QString& dataFolder, const FinishedQuiz& quiz,
                       QuizOrigin origin) {
  const QString path = TableFile::resolve(dataFolder, DataFiles::kRecord);
  if (path.isEmpty())
    throwStoreError(QDir(dataFolder).filePath(DataFiles::kRecord), StoreAction::Open,
                    StoreCause::Missing);
  const TableConnection table = openTableFile(path, TableAccess::ReadWrite, session);
  const QString data = QStringLiteral("main.") + TableSchema::kTableName;
  // A results table that cannot be written (a read-only medium) is what the
  // user is told of, not the answers table that could not be made beside it.
  if (sqlite3_db_readonly(table.db.get(), "main") == 1)
    throwStoreError(path, StoreAction::Write, StoreCause::ReadOnly);

  // The answers table joins the same connection, so that one transaction
  // covers both files.
  std::optional<RowInsert> answer;
  QList<QVariantList> answerRows;
  if (!quiz.answers.isEmpty()) {
    const QString answerPath = AnswerTable::prepare(dataFolder, session);
    const QList<FieldDef> fields = AnswerTable::attach(table.db, answerPath, kAnswers);
    answer.emplace(table.db, kAnswers + QStringLiteral(".") + TableSchema::kTableName, fields,
                   kAnswerColumns, answerPath);
    // The link is the same for every answer: converted once.
    const QVariantList link{answer->converted(0, quiz.userId), answer->converted(1, quiz.bookName),
                            answer->converted(2, quiz.finishedAt)};
    answerRows.reserve(quiz.answers.size());
    for (const KeptAnswer& kept : quiz.answers) {
      QVariantList row = link;
      const QVariantList values = answerValues(kept);
      for (int i = 0; i < values.size(); ++i)
        row << answer->converted(int(link.size()) + i, values[i]);
      answerRows << row;
    }
  }
  RowInsert record(table.db, data, table.fields, kRecordColumns, path);
  const QVariantList recordRow =
      record.converted({quiz.userId, quiz.bookName, quiz.rate, quiz.finishedAt});

  QStringList same;
  for (int i = 0; i < record.fields().size(); ++i)
    same << QStringLiteral("%1 IS ?%2").arg(quoteIdentifier(record.fields()[i].name)).arg(i + 1);
  bool inserted = false;
  table.db.writeTransaction([&] {
    if (origin == QuizOrigin::Pending) {
      SqliteStmt existing = table.db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                                 .arg(data, same.join(QStringLiteral(" AND "))),
                                             StoreAction::Write);
      for (int i = 0; i < recordRow.size(); ++i) existing.bind(i + 1, recordRow[i]);
      if (existing.step(StoreAction::Write)) return;
    }
    record.run(recordRow);
    for (const QVariantList& row : std::as_const(answerRows)) answer->run(row);
    inserted = true;
  });
  return inserted;
}
