#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "AnswerRecords.h"
#include "RecordedAnswers.h"
#include "ReportQueries.h"

class AppContext;
class ClassroomClient;

// Where the maintenance reports read results and answers: the data folder,
// or the classroom server when one is configured (TeacherServer). The one
// place the report windows ask, so that each window is the same in both
// modes. Whether the server is used is settled when the adapter is made; a
// window makes one at each showing. Every call throws StoreError (the
// server's failures as ServerError).
//
// In the data folder the result grids page through their own queries; on
// the server they are filled with the rows given here, in the same columns.
class ReportData {
 public:
  explicit ReportData(AppContext& ctx);
  ~ReportData();

  bool onServer() const { return !connection_.isEmpty(); }
  const QString& connectionString() const { return connection_; }

  // Every book name that has results, ascending.
  QStringList bookNamesWithResults();
  // Every user name, ascending.
  QStringList userNames();

  // On the server: a book's results joined with their users' names, in the
  // columns bookResultColumns() names, in `order`.
  static QStringList bookResultColumns();
  QList<QList<QVariant>> bookResults(const QString& bookName, ReportQueries::Order order);
  // On the server: a user's results in the columns userResultColumns()
  // names (those of ReportQueries::learnerResults), oldest first.
  static QStringList userResultColumns();
  QList<QList<QVariant>> userResults(const QString& userName);

  // Hands every quiz of `bookName` whose result is stored, with its
  // answers, to `each`, one at a time, in the order the results were stored.
  // In the data folder none is kept meanwhile and the tables are read-locked
  // while it runs (AnswerRecords::forEachBookQuiz), so `each` must not wait
  // on the user. False when the data folder keeps no answers. In the data
  // folder, `eachReview` (when given) is handed every answer of the book's
  // reviews first; the server keeps its learners' memory itself
  // (questionRecall).
  bool forEachBookQuiz(const QString& bookName,
                       const std::function<void(const RecordedQuiz&)>& each,
                       const std::function<void(const ReviewedAnswer&)>& eachReview = {});
  // On the server: per QuestionID of the book, the learners' mean chance of
  // recalling it on `day`, from every answer they gave, reviews included.
  QHash<qint64, double> questionRecall(const QString& bookName, const QDate& day);
  // The answers of the quiz that stored `result`.
  AnswerRecords::QuizAnswers quizAnswers(const ResultKey& result);

 private:
  ClassroomClient& server();

  AppContext& ctx_;
  QString connection_;
  std::unique_ptr<ClassroomClient> server_;
};
