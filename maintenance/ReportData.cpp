/*
 * Gives the report windows one way to read results and answers, whether they lie in the data
 * folder or on the classroom server. The connection string read at construction decides: most
 * calls test onServer and either use the folder's readers or ask the client and convert its rows
 * to the folder's types. The result grids' rows and the recall figures come from the server alone,
 * so callers check onServer before asking for them.
 */
#include "ReportData.h"

#include <QDir>

#include "AppContext.h"
#include "ClassroomClient.h"
#include "ReportLists.h"
#include "TableLayout.h"
#include "TeacherServer.h"

namespace {

// Any text other than the two wrong-answer names counts as the right answer.
AnswerKind kindOf(const QString& chosenAnswer) {
  if (chosenAnswer == QLatin1String("Mistake1")) return AnswerKind::FirstWrong;
  if (chosenAnswer == QLatin1String("Mistake2")) return AnswerKind::SecondWrong;
  return AnswerKind::Right;
}

// An answer as the server recorded it, in the data folder's terms: the
// question's texts come back from the buttons by the arrangement rule (the
// right answer on AnswerPos, the wrong ones following it in cyclic order).
RecordedAnswer recorded(const Classroom::AnswerRow& row) {
  // Positions count from 1 to 3 and array indexes from 0. With answerPos 3 the right answer is
  // buttons[2], the first wrong one buttons[3 % 3], that is 0, and the second buttons[4 % 3], that
  // is 1.
  const int right = row.answerPos;
  RecordedAnswer answer;
  answer.shown = {row.questionId, row.question, row.buttons[right - 1], row.buttons[right % 3],
                  row.buttons[(right + 1) % 3]};
  answer.chosen = kindOf(row.chosenAnswer);
  answer.position = row.chosenPos;
  answer.seconds = row.seconds;
  return answer;
}

// The two layouts must match userResultColumns and bookResultColumns value for value, since the
// rows carry no names of their own.
QList<QList<QVariant>> rowsOf(const QList<Classroom::ResultRow>& results, bool userColumns) {
  QList<QList<QVariant>> rows;
  rows.reserve(results.size());
  for (const Classroom::ResultRow& r : results) {
    if (userColumns)
      rows.append({r.userId, r.stored, r.bookName, r.rate});
    else
      rows.append({r.bookName, r.userName, r.rate, r.stored});
  }
  return rows;
}

}  // namespace

// The connection is read once here, so a later change of the settings does not switch this object
// between folder and server.
ReportData::ReportData(AppContext& ctx)
    : ctx_(ctx), connection_(TeacherServer::connectionOf(ctx.settings())) {}

ReportData::~ReportData() = default;

// The client is made at the first call that needs it and then reused, so working in the data
// folder creates none.
ClassroomClient& ReportData::server() {
  if (!server_) server_ = std::make_unique<ClassroomClient>(connection_);
  return *server_;
}

QStringList ReportData::bookNamesWithResults() {
  if (onServer()) return server().resultBookNames();
  return readBookNamesWithResults(ctx_.session(), QDir::cleanPath(ctx_.exeFolder()));
}

QStringList ReportData::userNames() {
  if (onServer()) return server().userNames();
  return readUserNames(ctx_.session(), QDir::cleanPath(ctx_.exeFolder()));
}

QStringList ReportData::bookResultColumns() {
  return {Col::BookName, Col::UserName, Col::Rate, Col::EDate};
}

// Goes to the server without testing onServer; call it only when that is true.
QList<QList<QVariant>> ReportData::bookResults(const QString& bookName,
                                               ReportQueries::Order order) {
  return rowsOf(server().results(bookName, order == ReportQueries::Order::ByRate
                                               ? Classroom::ResultOrder::ByRate
                                               : Classroom::ResultOrder::ByUserAndDate),
                false);
}

QStringList ReportData::userResultColumns() {
  return {Col::UserID, Col::EDate, Col::BookName, Col::Rate};
}

QList<QList<QVariant>> ReportData::userResults(const QString& userName) {
  return rowsOf(server().userResults(userName), true);
}

bool ReportData::forEachBookQuiz(const QString& bookName,
                                 const std::function<void(const RecordedQuiz&)>& each,
                                 const std::function<void(const ReviewedAnswer&)>& eachReview) {
  if (!onServer())
    return AnswerRecords::forEachBookQuiz(ctx_.exeFolder(), bookName, ctx_.session(), each,
                                          eachReview);
  QList<RecordedQuiz> quizzes;
  // Rows arrive flat, and a new quiz starts wherever the id differs from the row before. Ids 7, 7,
  // 9 give two quizzes with two answers and one. This relies on the rows of a quiz standing
  // together; -1 stands for no quiz yet.
  qint64 quiz = -1;
  for (const Classroom::AnswerRow& row : server().finishedAnswers(bookName)) {
    if (row.quizId != quiz) {
      quiz = row.quizId;
      quizzes.append(RecordedQuiz{});
      // Of the result only the book name is filled in here; the callback must not count on the
      // user, time or rate.
      quizzes.back().result.bookName = row.bookName;
    }
    quizzes.back().answers.append(recorded(row));
  }
  // The callbacks start only after all rows have been grouped, so each quiz is handed over with
  // its full set of answers.
  for (const RecordedQuiz& one : std::as_const(quizzes)) each(one);
  return true;  // the server records every answer
}

QHash<qint64, double> ReportData::questionRecall(const QString& bookName, const QDate& day) {
  return server().questionRecall(bookName, day);
}

// The result's user, book and time together pick out the quiz on the server; the folder reader
// gets the whole key.
AnswerRecords::QuizAnswers ReportData::quizAnswers(const ResultKey& result) {
  if (!onServer()) return AnswerRecords::readQuizAnswers(ctx_.exeFolder(), result, ctx_.session());
  AnswerRecords::QuizAnswers quiz;
  for (const Classroom::AnswerRow& row :
       server().resultAnswers(result.userId, result.bookName, result.when))
    quiz.answers.append(recorded(row));
  // A result moved in from a data folder has no answers on the server.
  quiz.kept = !quiz.answers.isEmpty();
  return quiz;
}
