#include "AnswerRecords.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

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

BookAnswers readBookAnswers(const QString& dataFolder, const QString& bookName, TSession& session) {
  BookAnswers book;
  book.kept = answersKept(dataFolder);
  if (!book.kept) return book;
  QStringList sql = kSelect;
  sql << QStringLiteral(" And Krecord.\"BookName\" = :parBookName");
  // Ordered here rather than by the query: an ORDER BY would have SQLite sort
  // every answer with its texts, a good part of the time the read takes.
  struct Quiz {
    QString storedWhen;
    RecordedQuiz quiz;
    QList<qint64> questionNos;  // of quiz.answers, one each
  };
  QList<Quiz> quizzes;
  QHash<std::pair<qint64, QString>, qsizetype> quizAt;
  readRows(session, dataFolder, sql, {{QStringLiteral("parBookName"), bookName}},
           [&](const Row& row) {
             const std::pair<qint64, QString> key{row.result.userId, row.storedWhen};
             auto at = quizAt.constFind(key);
             if (at == quizAt.cend()) {
               at = quizAt.insert(key, quizzes.size());
               quizzes.append({row.storedWhen, {row.result, {}}, {}});
             }
             Quiz& quiz = quizzes[*at];
             quiz.quiz.answers.append(row.answer);
             quiz.questionNos.append(row.questionNo);
           });
  // By the results' time as stored, then user, as the results were stored;
  // each quiz's answers in the order of the book.
  std::sort(quizzes.begin(), quizzes.end(), [](const Quiz& a, const Quiz& b) {
    return std::pair(a.storedWhen, a.quiz.result.userId) <
           std::pair(b.storedWhen, b.quiz.result.userId);
  });
  book.quizzes.reserve(quizzes.size());
  for (Quiz& quiz : quizzes) {
    RecordedQuiz& kept = book.quizzes.emplace_back(std::move(quiz.quiz));
    // Stored in the order of the book, as a quiz stores them: nothing to do.
    if (std::is_sorted(quiz.questionNos.cbegin(), quiz.questionNos.cend())) continue;
    QList<qsizetype> order(quiz.questionNos.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
      return quiz.questionNos[a] < quiz.questionNos[b];
    });
    QList<RecordedAnswer> answers;
    answers.reserve(order.size());
    for (const qsizetype i : order) answers.append(kept.answers[i]);
    kept.answers = std::move(answers);
  }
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
