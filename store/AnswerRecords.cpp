#include "AnswerRecords.h"

#include <QHash>
#include <QScopeGuard>
#include <optional>

#include "FieldValue.h"
#include "TQuery.h"
#include "TableFile.h"

namespace AnswerRecords {

namespace {

const QString kAnswerFile = QStringLiteral("Kanswer.DB");

// The answers and the result they belong to, joined by the three columns
// that link them (Krecord.DB has no key of its own). The results are read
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
    QStringLiteral(" Kanswer.\"Choice\" , Kanswer.\"Button\" , Kanswer.\"Seconds\""),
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
  RecordedAnswer answer;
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
    row.answer.shown =
        shared({v.value(4).toLongLong(), v.value(5).toString(), v.value(6).toString(),
                v.value(7).toString(), v.value(8).toString()});
    row.answer.chosen = choiceOf(v.value(9).toLongLong());
    row.answer.position = v.value(10).toInt();
    row.answer.seconds = v.value(11).toDouble();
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

BookAnswers readBookAnswers(const QString& dataFolder, const QString& bookName, TSession& session) {
  BookAnswers book;
  book.kept = answersKept(dataFolder);
  if (!book.kept) return book;
  QStringList sql = kSelect;
  sql << QStringLiteral(" And Krecord.\"BookName\" = :parBookName")
      << QStringLiteral("ORDER BY Krecord.\"EDate\" , Krecord.\"UserID\" , Kanswer.\"QuestionNo\"");
  readRows(session, dataFolder, sql, {{QStringLiteral("parBookName"), bookName}},
           [&](const Row& row) {
             const RecordedQuiz* last = book.quizzes.isEmpty() ? nullptr : &book.quizzes.last();
             if (!last || last->result.userId != row.result.userId ||
                 last->result.when != row.result.when)
               book.quizzes.append({row.result, {}});
             book.quizzes.last().answers.append(row.answer);
           });
  return book;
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
