#include "AnswerRecords.h"

#include <QHash>
#include <QScopeGuard>
#include <QVariant>
#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

#include <sqlite3.h>

#include "AnswerTable.h"
#include "BookAnswerRows.h"
#include "FieldValue.h"
#include "TQuery.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "TableSchema.h"

namespace AnswerRecords {

namespace {

const QString kAnswerFile = QStringLiteral("Kanswer.DB");

// The answers and the result they belong to, joined by the three columns
// that link them (Krecord.DB has no key of its own). A review's answers have
// no result, so every read through a result leaves them out: no ranking,
// rate or analysis counts them. The results are read
// first (CROSS JOIN keeps them the outer loop), by their BookName index, and
// each result's answers then by Kanswer's EDate index; the unary + keeps the
// planner from looking answers up by their other link columns. Left to
// itself, once Krecord.DB has planner statistics, SQLite reads the book's
// answers first and, for each of them, every result of the book: hours on a
// folder of a million results.
const QStringList kSelect{
    QStringLiteral("SELECT Krecord.\"UserID\" , Krecord.\"BookName\" , Krecord.\"EDate\" , "),
    QStringLiteral(" Krecord.\"Rate\" , Kanswer.\"QuestionID\" , Kanswer.\"Question\" , "),
    QStringLiteral(" Kanswer.\"Correct\" , Kanswer.\"Mistake1\" , Kanswer.\"Mistake2\" , "),
    QStringLiteral(" Kanswer.\"Choice\" , Kanswer.\"Button\" , Kanswer.\"Seconds\" , "),
    QStringLiteral(" Kanswer.\"QuestionNo\""),
    QStringLiteral("FROM \"Krecord.DB\" Krecord CROSS JOIN \"Kanswer.DB\" Kanswer"),
    QStringLiteral("WHERE Kanswer.\"EDate\" = Krecord.\"EDate\""),
    QStringLiteral(" And +Kanswer.\"UserID\" = Krecord.\"UserID\""),
    QStringLiteral(" And +Kanswer.\"BookName\" = Krecord.\"BookName\""),
};

bool answersKept(const QString& dataFolder) {
  return !TableFile::resolve(dataFolder, kAnswerFile).isEmpty();
}

struct Row {
  ResultKey result;
  QString storedWhen;  // the result's EDate as stored, which orders results
  RecordedAnswer answer;
  qint64 questionNo = 0;
};

// Anything but 1 or 2 (which a table written by another tool might hold) is
// read as the right answer, as the program stores 0 for it.
AnswerKind choiceOf(qint64 stored) {
  switch (stored) {
    case 1:
      return AnswerKind::FirstWrong;
    case 2:
      return AnswerKind::SecondWrong;
    default:
      return AnswerKind::Right;
  }
}

// Turns the query's rows into answers. The rows of one quiz follow each
// other, so a result is converted once, not once per answer; and an answer
// that shows the same texts as an earlier answer to the same question shares
// that answer's strings, so that the many answers of a book hold each text
// about once rather than once per answer.
class RowReader {
 public:
  Row rowOf(const QList<QVariant>& v) {
    Row row;
    const qint64 userId = v.value(0).toLongLong();
    const QString when = v.value(2).toString();
    if (!result_ || userId != result_->userId || when != resultWhen_ ||
        v.value(1).toString() != result_->bookName) {
      result_ = ResultKey{userId, v.value(1).toString(), FieldValue::parseDateTime(when),
                          v.value(3).toDouble()};
      resultWhen_ = when;
    }
    row.result = *result_;
    row.storedWhen = resultWhen_;
    row.answer.shown =
        shared({v.value(4).toLongLong(), v.value(5).toString(), v.value(6).toString(),
                v.value(7).toString(), v.value(8).toString()});
    row.answer.chosen = choiceOf(v.value(9).toLongLong());
    row.answer.position = v.value(10).toInt();
    row.answer.seconds = v.value(11).toDouble();
    row.questionNo = v.value(12).toLongLong();
    return row;
  }

 private:
  const ShownQuestion& shared(ShownQuestion&& shown) {
    auto seen = shown_.find(shown.questionId);
    if (seen == shown_.end() || *seen != shown)
      seen = shown_.insert(shown.questionId, std::move(shown));
    return *seen;
  }

  std::optional<ResultKey> result_;
  QString resultWhen_;                  // as stored, to tell the next quiz's rows
  QHash<qint64, ShownQuestion> shown_;  // the texts last read of each question
};

template <typename Each>
void readRows(TSession& session, const QString& dataFolder, const QStringList& sql,
              const QList<std::pair<QString, QString>>& params, Each each) {
  TQuery query(session);
  query.DatabaseName = dataFolder;
  query.SQL = sql;
  for (const auto& [name, value] : params) query.setParamText(name, value);
  const auto close = qScopeGuard([&] { query.Close(); });
  query.Open();
  RowReader reader;
  while (!query.atEnd()) {
    const QList<QList<QVariant>> page = query.fetch(500);
    if (page.isEmpty()) break;
    for (const QList<QVariant>& values : page) each(reader.rowOf(values));
  }
}

}  // namespace

bool forEachBookQuiz(const QString& dataFolder, const QString& bookName, TSession& session,
                     const std::function<void(const RecordedQuiz&)>& each,
                     const std::function<void(const ReviewedAnswer&)>& eachReview) {
  const QString answerPath = TableFile::resolve(dataFolder, kAnswerFile);
  if (answerPath.isEmpty()) return false;
  // The rows of one quiz follow each other: a quiz is complete when the next
  // one's rows begin.
  std::optional<RecordedQuiz> quiz;
  QString quizWhen;
  QList<qint64> questionNos;  // of quiz->answers, one each
  const auto finishQuiz = [&] {
    if (!quiz) return;
    // Stored in the order of the book, as a quiz stores them: nothing to do.
    if (!std::is_sorted(questionNos.cbegin(), questionNos.cend())) {
      QList<qsizetype> order(questionNos.size());
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(),
                       [&](qsizetype a, qsizetype b) { return questionNos[a] < questionNos[b]; });
      QList<RecordedAnswer> answers;
      answers.reserve(order.size());
      for (const qsizetype i : order) answers.append(quiz->answers[i]);
      quiz->answers = std::move(answers);
    }
    each(*quiz);
  };
  std::function<void(const BookAnswerRows::ReviewRow&)> eachReviewRow;
  if (eachReview) {
    // The answers of one review share its time: it is parsed once per review.
    QString lastWhenText;
    QDateTime lastWhen;
    eachReviewRow = [&eachReview, lastWhenText,
                     lastWhen](const BookAnswerRows::ReviewRow& row) mutable {
      if (row.when != lastWhenText) {
        lastWhenText = row.when;
        lastWhen = FieldValue::parseDateTime(row.when);
      }
      eachReview({row.userId, row.questionId, lastWhen, choiceOf(row.choice) == AnswerKind::Right});
    };
  }
  RowReader reader;
  BookAnswerRows::forEach(
      dataFolder, answerPath, bookName, session,
      [&](const QList<QVariant>& values) {
        const Row row = reader.rowOf(values);
        if (!quiz || row.result.userId != quiz->result.userId || row.storedWhen != quizWhen) {
          finishQuiz();
          quiz = RecordedQuiz{row.result, {}};
          quizWhen = row.storedWhen;
          questionNos.clear();
        }
        quiz->answers.append(row.answer);
        questionNos.append(row.questionNo);
      },
      eachReviewRow);
  finishQuiz();
  return true;
}

BookAnswers readBookAnswers(const QString& dataFolder, const QString& bookName, TSession& session) {
  BookAnswers book;
  book.kept = forEachBookQuiz(dataFolder, bookName, session,
                              [&](const RecordedQuiz& quiz) { book.quizzes.append(quiz); });
  return book;
}

namespace {

const FieldDef& bookNameField(const QList<FieldDef>& fields, const QString& path) {
  for (const FieldDef& field : fields)
    if (field.name.compare(Col::BookName, Qt::CaseInsensitive) == 0) return field;
  throwStoreError(path, StoreAction::Read, StoreCause::MissingColumn,
                  QStringLiteral("列 %1 がありません").arg(Col::BookName));
}

// The learner's answers straight from Kanswer.DB through its UserID index,
// those of quizzes and of reviews alike: a quiz's answers are stored with
// its result and never without it, so none is read that the results would
// not give. The unary + keeps the planner off the BookName index, which
// would read every learner's answers to the book. Stepped on the table's own
// connection, three columns a row, without TQuery's values: the memory model
// reads a learner's 100,000 answers while the learner waits.
void readLearnerAnswers(const TableConnection& answers, const QString& path, qint64 userId,
                        const QString& bookName,
                        const std::function<void(const LearnerAnswer&)>& each) {
  SqliteStmt stmt = answers.db.prepare(
      QStringLiteral("SELECT %1 , %2 , %3 FROM %4 WHERE %5 = ?1 And +%6 = ?2")
          .arg(quoteIdentifier(Col::QuestionID), quoteIdentifier(Col::EDate),
               quoteIdentifier(Col::Choice), quoteIdentifier(TableSchema::kTableName),
               quoteIdentifier(Col::UserID), quoteIdentifier(Col::BookName)),
      StoreAction::Read);
  stmt.bind(1, userId);
  // The name as the column keeps it, cut to its capacity.
  stmt.bind(2, FieldValue::toStored(bookNameField(answers.fields, path), bookName, path));
  // The answers of one quiz share its time: it is parsed once per quiz.
  QByteArray lastWhenText;
  QDateTime lastWhen;
  while (stmt.step(StoreAction::Read)) {
    sqlite3_stmt* row = stmt.get();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    const QByteArrayView whenText(text, text ? sqlite3_column_bytes(row, 1) : 0);
    if (whenText != lastWhenText) {
      lastWhenText = whenText.toByteArray();
      lastWhen = FieldValue::parseDateTime(QString::fromUtf8(lastWhenText));
    }
    each({sqlite3_column_int64(row, 0), lastWhen,
          choiceOf(sqlite3_column_int64(row, 2)) == AnswerKind::Right});
  }
}

}  // namespace

bool forEachLearnerAnswer(const QString& dataFolder, qint64 userId, const QString& bookName,
                          TSession& session,
                          const std::function<void(const LearnerAnswer&)>& each) {
  const QString path = TableFile::resolve(dataFolder, kAnswerFile);
  if (path.isEmpty()) return false;
  {
    const TableConnection answers = openTableFile(path, TableAccess::ReadOnly, session);
    if (AnswerTable::keepsKinds(answers.fields, path)) {
      readLearnerAnswers(answers, path, userId, bookName, each);
      return true;
    }
  }
  // Made before answers had a kind, the file holds no review and has no
  // UserID index: the learner's results of the book first (Krecord.DB by
  // its BookName index), then each one's answers by Kanswer's EDate index,
  // as for one result's answers above: the answers of the book's other
  // learners are never read.
  TQuery query(session);
  query.DatabaseName = dataFolder;
  query.SQL = {
      QStringLiteral("SELECT Kanswer.\"QuestionID\" , Kanswer.\"EDate\" , Kanswer.\"Choice\""),
      QStringLiteral("FROM (SELECT \"UserID\" , \"BookName\" , \"EDate\" FROM \"Krecord.DB\""),
      QStringLiteral("  WHERE \"BookName\" = :parBookName And \"UserID\" = %1 LIMIT -1) Krecord")
          .arg(userId),
      QStringLiteral(" CROSS JOIN \"Kanswer.DB\" Kanswer"),
      QStringLiteral("WHERE Kanswer.\"EDate\" = Krecord.\"EDate\""),
      QStringLiteral(" And +Kanswer.\"UserID\" = Krecord.\"UserID\""),
      QStringLiteral(" And +Kanswer.\"BookName\" = Krecord.\"BookName\"")};
  query.setParamText(QStringLiteral("parBookName"), bookName);
  QString lastWhenText;
  QDateTime lastWhen;
  query.forEachRow([&](const QList<QVariant>& v) {
    const QString whenText = v.value(1).toString();
    if (whenText != lastWhenText) {
      lastWhenText = whenText;
      lastWhen = FieldValue::parseDateTime(whenText);
    }
    each({v.value(0).toLongLong(), lastWhen,
          choiceOf(v.value(2).toLongLong()) == AnswerKind::Right});
  });
  return true;
}

QuizAnswers readQuizAnswers(const QString& dataFolder, const ResultKey& result, TSession& session) {
  QuizAnswers quiz;
  if (!answersKept(dataFolder)) return quiz;
  QStringList sql = kSelect;
  sql << QStringLiteral(" And Krecord.\"UserID\" = CAST(:parUserID AS INTEGER)")
      << QStringLiteral(" And Krecord.\"BookName\" = :parBookName")
      << QStringLiteral(" And Krecord.\"EDate\" = :parEDate")
      << QStringLiteral("ORDER BY Kanswer.\"QuestionNo\"");
  readRows(session, dataFolder, sql,
           {{QStringLiteral("parUserID"), QString::number(result.userId)},
            {QStringLiteral("parBookName"), result.bookName},
            {QStringLiteral("parEDate"), FieldValue::dateTimeText(result.when)}},
           [&](const Row& row) { quiz.answers.append(row.answer); });
  quiz.kept = !quiz.answers.isEmpty();
  return quiz;
}

}  // namespace AnswerRecords
