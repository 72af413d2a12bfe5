#include "AnswerRecords.h"

#include <QScopeGuard>

#include "FieldValue.h"
#include "TQuery.h"
#include "TableFile.h"

namespace AnswerRecords {

namespace {

const QString kAnswerFile = QStringLiteral("Kanswer.DB");

// The answers and the result they belong to, joined by the three columns
// that link them (Krecord.DB has no key of its own).
const QStringList kSelect{
    QStringLiteral("SELECT Krecord.\"UserID\" , Krecord.\"BookName\" , Krecord.\"EDate\" , "),
    QStringLiteral(" Krecord.\"Rate\" , Kanswer.\"QuestionID\" , Kanswer.\"Question\" , "),
    QStringLiteral(" Kanswer.\"Correct\" , Kanswer.\"Mistake1\" , Kanswer.\"Mistake2\" , "),
    QStringLiteral(" Kanswer.\"Choice\" , Kanswer.\"Button\" , Kanswer.\"Seconds\""),
    QStringLiteral("FROM \"Kanswer.DB\" Kanswer , \"Krecord.DB\" Krecord"),
    QStringLiteral("WHERE Krecord.\"UserID\" = Kanswer.\"UserID\""),
    QStringLiteral(" And Krecord.\"BookName\" = Kanswer.\"BookName\""),
    QStringLiteral(" And Krecord.\"EDate\" = Kanswer.\"EDate\""),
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

Row rowOf(const QList<QVariant>& v) {
  Row row;
  row.result.userId = v.value(0).toLongLong();
  row.result.bookName = v.value(1).toString();
  row.result.when = FieldValue::parseDateTime(v.value(2));
  row.result.rate = v.value(3).toDouble();
  row.answer.shown.questionId = v.value(4).toLongLong();
  row.answer.shown.question = v.value(5).toString();
  row.answer.shown.correct = v.value(6).toString();
  row.answer.shown.mistake1 = v.value(7).toString();
  row.answer.shown.mistake2 = v.value(8).toString();
  row.answer.chosen = choiceOf(v.value(9).toLongLong());
  row.answer.position = v.value(10).toInt();
  row.answer.seconds = v.value(11).toDouble();
  return row;
}

template <typename Each>
void readRows(TSession& session, const QString& dataFolder, const QStringList& sql,
              const QList<std::pair<QString, QString>>& params, Each each) {
  TQuery query(session);
  query.DatabaseName = dataFolder;
  query.SQL = sql;
  for (const auto& [name, value] : params) query.setParamText(name, value);
  const auto close = qScopeGuard([&] { query.Close(); });
  query.Open();
  while (!query.atEnd()) {
    const QList<QList<QVariant>> page = query.fetch(500);
    if (page.isEmpty()) break;
    for (const QList<QVariant>& values : page) each(rowOf(values));
  }
}

}  // namespace

BookAnswers readBookAnswers(const QString& dataFolder, const QString& bookName, TSession& session) {
  BookAnswers book;
  book.kept = answersKept(dataFolder);
  if (!book.kept) return book;
  QStringList sql = kSelect;
  sql << QStringLiteral(" And Kanswer.\"BookName\" = :parBookName")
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
  sql << QStringLiteral(" And Kanswer.\"UserID\" = CAST(:parUserID AS INTEGER)")
      << QStringLiteral(" And Kanswer.\"BookName\" = :parBookName")
      << QStringLiteral(" And Kanswer.\"EDate\" = :parEDate")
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
