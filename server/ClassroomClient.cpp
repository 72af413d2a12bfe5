/*
 * Runs the classroom's quizzes, tests and reports against a PostgreSQL server. Each public call
 * gets its link from connection(), sends one statement with bound parameters and copies the reply
 * into plain values by column number. Functions in korubera_api do the quiz and publishing work,
 * while the reports read from korubera_report. A quiz begins with startQuiz() or startReview(),
 * whose token nextQuestion(), answer(), finish() and review() then need. Changes to a quiz are
 * followed by an announcement, except the start of a review.
 */
#include "ClassroomClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Cp932.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"
#include "TableLayout.h"
#include "TextRules.h"

using namespace Classroom;

namespace {

// A column the layout does not list gives 0, so a caller must pair a column with its own layout or
// `fitted` cuts to a capacity of 0.
int capacityOf(const TableLayout& layout, const QString& column) {
  for (const FieldDef& field : layout.fields)
    if (field.name == column) return field.capacity;
  return 0;
}

// Text as the data folder would store it in `column`: refused when it has a
// character without a code page 932 form, cut to the column's bytes.
QString fitted(const QString& text, const TableLayout& layout, const QString& column) {
  if (const auto ch = cp932::firstUnmappable(text))
    throw ServerError(ServerCause::BadValue, cp932::unmappableMessage(*ch));
  return cp932::cut(text, capacityOf(layout, column));
}

// A name as the data folder would store it, refused with the desktop's own
// message when it holds a character no name may hold.
QString fittedName(const QString& name, const TableLayout& layout, const QString& column) {
  if (const auto bad = TextRules::firstForbidden(name, TextRules::LineBreaks::Refused))
    throw ServerError(ServerCause::NameRefused, TextRules::forbiddenMessage(bad->character));
  return fitted(name, layout, column);
}

// Book names are fitted to the BookName column of the results table, not to one of the book's own.
// Publishing, starting a quiz or review, and opening or closing a test all pass through here, so
// an overlong name is cut the same way in each and still finds its book.
QString fittedBookName(const QString& name) {
  return fitted(name, Layouts::record(), Col::BookName);
}

// Time stamps travel as milliseconds since the epoch.
QDateTime localTime(const PgResult& result, int row, int column) {
  // The epoch value is free of any time zone; the QDateTime made from it shows this computer's
  // local time.
  return QDateTime::fromMSecsSinceEpoch(result.toInt(row, column));
}

// A result's time in milliseconds since the epoch, as results are read
// and found again.
#define RESULT_MSECS "(extract(epoch FROM \"EDate\") * 1000)::bigint"
// What answerRows() reads, from korubera_report."Answers" as a.
#define ANSWER_COLUMNS                                                                           \
  "a.\"QuizID\", a.\"UserName\", a.\"BookName\", a.\"Place\", a.\"QuestionID\", a.\"Question\"," \
  " a.\"Button1\", a.\"Button2\", a.\"Button3\", a.\"AnswerPos\", a.\"ChosenPos\", "             \
  "a.\"ChosenAnswer\","                                                                          \
  " a.\"IsRight\", a.\"Seconds\", (extract(epoch FROM a.\"Answered\") * 1000)::bigint"

// Expects the columns in the order book name, user name, rate, milliseconds, user id. The two
// queries in results() and the one in userResults() select them so; a change of order here must be
// made in all three.
QList<ResultRow> resultRows(const PgResult& rows) {
  QList<ResultRow> list;
  for (int row = 0; row < rows.rows(); ++row)
    list.append({rows.text(row, 0), rows.text(row, 1), rows.toDouble(row, 2),
                 localTime(rows, row, 3), rows.toInt(row, 4)});
  return list;
}

// Declared ahead because the public methods call it before its definition, which stands in the
// second unnamed namespace at the end; both are the same namespace within this source file.
QList<AnswerRow> answerRows(const PgResult& rows);

// Tells a teacher's window watching the quiz's book that the quiz changed
// (see server/sql/007_announce.sql), in a transaction of its own after the
// one that recorded the change.
const char* const kAnnounce = "SELECT korubera_api.announce($1)";

}  // namespace

// Connecting at once makes a wrong connection string or an unknown schema version fail in the
// constructor rather than in the first quiz call.
ClassroomClient::ClassroomClient(QString connectionString)
    : connectionString_(std::move(connectionString)) {
  connection();
}

// Defined here, where PgConnection is a complete type, as the owning pointer needs that to delete
// it.
ClassroomClient::~ClassroomClient() = default;

// Opens a new link when there is none or the old one has closed, so a client outlives a dropped
// connection. The new link is stored only after its schema version is accepted: if that check
// throws, connection_ stays empty and the next call tries again. Do not keep the returned
// reference across calls, since a reconnect destroys the object behind it.
PgConnection& ClassroomClient::connection() {
  if (!connection_ || !connection_->isOpen()) {
    connection_.reset();
    auto fresh = std::make_unique<PgConnection>(connectionString_);
    ServerSchema::requireKnownVersion(*fresh);
    connection_ = std::move(fresh);
  }
  return *connection_;
}

// The name is checked and cut before it is sent, so a name longer than the column is registered in
// its shortened form.
qint64 ClassroomClient::registerUser(const QString& name) {
  const QString cut = fittedName(name, Layouts::user(), Col::UserName);
  return connection().exec("SELECT korubera_api.register_user($1)", {pgText(cut)}).toInt(0, 0);
}

QList<PublishedBook> ClassroomClient::listBooks() {
  const PgResult rows =
      connection().exec("SELECT book_name, question_count FROM korubera_api.list_books()");
  QList<PublishedBook> books;
  for (int row = 0; row < rows.rows(); ++row)
    books.append({rows.text(row, 0), static_cast<int>(rows.toInt(row, 1))});
  return books;
}

QuizStart ClassroomClient::startQuiz(qint64 userId, const QString& bookName) {
  const PgResult row =
      connection().exec("SELECT token, question_count FROM korubera_api.start_quiz($1, $2)",
                        {pgInt(userId), pgText(fittedBookName(bookName))});
  const QuizStart started{row.toUuid(0, 0), static_cast<int>(row.toInt(0, 1))};
  // The token comes with the reply, so the start is announced by a call of
  // its own; a window that misses it reads the quiz at its next renewal.
  try {
    // This runs after the quiz exists on the server, so letting a ServerError out would lose the
    // caller the token of a quiz already started.
    connection().exec(kAnnounce, {pgUuid(started.token)});
  } catch (const ServerError&) {
    // The quiz has started; the announcement is the window's matter.
  }
  return started;
}

// Returns nullopt when the server answers with no row, which is a normal outcome and not an error;
// errors are thrown. Reading the token without testing for the row first would read a reply that
// has none.
std::optional<QuizStart> ClassroomClient::startReview(qint64 userId, const QString& bookName,
                                                      int limit) {
  const PgResult row =
      connection().exec("SELECT token, question_count FROM korubera_api.start_review($1, $2, $3)",
                        {pgInt(userId), pgText(fittedBookName(bookName)), pgInt(limit)});
  // A review is not announced: the teacher's live view leaves it out.
  if (row.rows() == 0) return std::nullopt;
  return QuizStart{row.toUuid(0, 0), static_cast<int>(row.toInt(0, 1))};
}

std::optional<Question> ClassroomClient::nextQuestion(const QUuid& token) {
  const PgResult row = connection().execPrepared(
      "SELECT place, question_count, question_id, question, button1, button2, button3"
      " FROM korubera_api.next_question($1)",
      {pgUuid(token)});
  // No row means the server has no question to give for this token, and the caller gets nullopt
  // instead of a Question with empty texts.
  if (row.rows() == 0) return std::nullopt;
  return Question{static_cast<int>(row.toInt(0, 0)),
                  static_cast<int>(row.toInt(0, 1)),
                  row.toInt(0, 2),
                  row.text(0, 3),
                  {row.text(0, 4), row.text(0, 5), row.text(0, 6)}};
}

// Sends the answer together with the announcement that follows it, both for the same token. The
// place tells the server which question of the quiz is meant, and the position which button was
// chosen.
Verdict ClassroomClient::answer(const QUuid& token, int place, int position, double seconds) {
  const PgResult row = connection().execThen(
      "SELECT is_right, explanation, right_count, wrong_count, answer_position, chosen_position"
      " FROM korubera_api.answer($1, $2, $3, $4)",
      {pgUuid(token), pgInt(place), pgInt(position), pgFloat(seconds)}, kAnnounce, {pgUuid(token)});
  // A NULL is_right must be caught before it is read as a bool. The verdict then has its first
  // flag set and its counts at 0, but still carries the chosen position the server reports.
  if (row.isNull(0, 0)) return {true, false, {}, 0, 0, 0, static_cast<int>(row.toInt(0, 5))};
  return {false,
          row.toBool(0, 0),
          row.text(0, 1),
          static_cast<int>(row.toInt(0, 2)),
          static_cast<int>(row.toInt(0, 3)),
          static_cast<int>(row.toInt(0, 4)),
          static_cast<int>(row.toInt(0, 5))};
}

Result ClassroomClient::finish(const QUuid& token) {
  const PgResult row = connection().execThen(
      "SELECT rate, right_count, question_count, (extract(epoch FROM edate) * 1000)::bigint"
      " FROM korubera_api.finish($1)",
      {pgUuid(token)}, kAnnounce, {pgUuid(token)});
  // The first field records whether the rate was NULL. A reader of the Result must test it before
  // using the rate, since the number alone cannot tell a missing rate from a real one.
  return {row.isNull(0, 0), row.toDouble(0, 0), static_cast<int>(row.toInt(0, 1)),
          static_cast<int>(row.toInt(0, 2)), localTime(row, 0, 3)};
}

// The rate of each row stays optional: NULL becomes nullopt, so a question without a rate is not
// mistaken for one with a rate of 0.
QList<ReviewRow> ClassroomClient::review(const QUuid& token) {
  const PgResult rows = connection().exec(
      "SELECT place, question_id, question, button1, button2, button3, answer_position,"
      " chosen_position, is_right, explanation, rate FROM korubera_api.test_review($1)",
      {pgUuid(token)});
  QList<ReviewRow> list;
  for (int row = 0; row < rows.rows(); ++row)
    list.append({static_cast<int>(rows.toInt(row, 0)),
                 rows.toInt(row, 1),
                 rows.text(row, 2),
                 {rows.text(row, 3), rows.text(row, 4), rows.text(row, 5)},
                 static_cast<int>(rows.toInt(row, 6)),
                 static_cast<int>(rows.toInt(row, 7)),
                 rows.toBool(row, 8),
                 rows.text(row, 9),
                 rows.isNull(row, 10) ? std::nullopt : std::optional(rows.toDouble(row, 10))});
  return list;
}

bool ClassroomClient::openTest(const QString& bookName) {
  return connection()
      .exec("SELECT korubera_api.open_test($1)", {pgText(fittedBookName(bookName))})
      .toBool(0, 0);
}

int ClassroomClient::closeTest(const QString& bookName) {
  return static_cast<int>(
      connection()
          .exec("SELECT korubera_api.close_test($1)", {pgText(fittedBookName(bookName))})
          .toInt(0, 0));
}

// Counts rows instead of reading a value, so a book the server does not list gives false just like
// a listed book whose TestOpened is NULL.
bool ClassroomClient::testOpen(const QString& bookName) {
  return connection()
             .exec(
                 "SELECT 1 FROM korubera_report.\"Books\""
                 " WHERE \"BookName\" = $1 AND \"TestOpened\" IS NOT NULL",
                 {pgText(fittedBookName(bookName))})
             .rows() > 0;
}

// Fits every text before the statement is sent, so one character that code page 932 lacks refuses
// the whole book and nothing of it is published. The rows then travel as a single JSON array in
// one call, not as one statement per question.
int ClassroomClient::publishBook(const QString& bookName, const QList<BookRow>& rows, int drawCount,
                                 bool drawShuffled) {
  const TableLayout& book = Layouts::book();
  QJsonArray array;
  for (const BookRow& row : rows) {
    // The keys are the table's column names. A JSON number is held as a double here, which is
    // exact for ids up to 2^53.
    array.append(QJsonObject{
        {Col::QuestionID, static_cast<double>(row.questionId)},
        {Col::Question, fitted(row.question, book, Col::Question)},
        {Col::Correct, fitted(row.correct, book, Col::Correct)},
        {Col::Mistake1, fitted(row.mistake1, book, Col::Mistake1)},
        {Col::Mistake2, fitted(row.mistake2, book, Col::Mistake2)},
        {Col::CorrectAnswer, fitted(row.explanation, book, Col::CorrectAnswer)},
    });
  }
  return static_cast<int>(
      connection()
          .exec("SELECT korubera_api.publish_book($1, $2::jsonb, "
                "$3::integer, $4::boolean)",
                {pgText(fittedBookName(bookName)),
                 QJsonDocument(array).toJson(QJsonDocument::Compact), pgInt(drawCount),
                 pgText(drawShuffled ? u"true"_qs : u"false"_qs)})
          .toInt(0, 0));
}

// The "C" collation sorts by the bytes of the names, so the order does not change with the
// server's locale. With DISTINCT, PostgreSQL accepts only selected expressions in ORDER BY, which
// is why it names column 1, the collated one.
QStringList ClassroomClient::resultBookNames() {
  const PgResult rows = connection().exec(
      "SELECT DISTINCT \"BookName\" COLLATE \"C\" FROM korubera_report.\"Krecord\" ORDER BY 1");
  QStringList names;
  for (int row = 0; row < rows.rows(); ++row) names.append(rows.text(row, 0));
  return names;
}

// The order picks one of two fixed texts, and only the book name is a parameter. Equal rates come
// in no particular order; by user, each user's results run from oldest to newest.
QList<ResultRow> ClassroomClient::results(const QString& bookName, ResultOrder order) {
  const char* byRate = "SELECT \"BookName\", \"UserName\", \"Rate\", " RESULT_MSECS
                       ", \"UserID\""
                       " FROM korubera_report.\"Results\" WHERE \"BookName\" = $1"
                       " ORDER BY \"Rate\" DESC";
  const char* byUser = "SELECT \"BookName\", \"UserName\", \"Rate\", " RESULT_MSECS
                       ", \"UserID\""
                       " FROM korubera_report.\"Results\" WHERE \"BookName\" = $1"
                       " ORDER BY \"UserName\" COLLATE \"C\", \"EDate\"";
  return resultRows(
      connection().exec(order == ResultOrder::ByRate ? byRate : byUser, {pgText(bookName)}));
}

QStringList ClassroomClient::userNames() {
  const PgResult rows = connection().exec(
      "SELECT \"UserName\" FROM korubera_report.\"Kuser\" ORDER BY \"UserName\" COLLATE \"C\"");
  QStringList names;
  for (int row = 0; row < rows.rows(); ++row) names.append(rows.text(row, 0));
  return names;
}

QList<ResultRow> ClassroomClient::userResults(const QString& userName) {
  return resultRows(connection().exec("SELECT \"BookName\", \"UserName\", \"Rate\", " RESULT_MSECS
                                      ", \"UserID\""
                                      " FROM korubera_report.\"Results\" WHERE \"UserName\" = $1"
                                      " ORDER BY \"EDate\", \"BookName\" COLLATE \"C\"",
                                      {pgText(userName)}));
}

// The join leaves out answers whose quiz has no row in Results, and gives the EDate that puts
// whole quizzes in time order. QuizID then keeps two quizzes of the same time from mixing their
// answers.
QList<AnswerRow> ClassroomClient::finishedAnswers(const QString& bookName) {
  return answerRows(
      connection().exec("SELECT " ANSWER_COLUMNS " FROM korubera_report.\"Answers\" a"
                        " JOIN korubera_report.\"Results\" r ON r.\"QuizID\" = a.\"QuizID\""
                        " WHERE a.\"BookName\" = $1"
                        " ORDER BY r.\"EDate\", a.\"QuizID\", a.\"Place\"",
                        {pgText(bookName)}));
}

// The ::bigint cast rounds, so a stored .1236 seconds becomes 124 milliseconds; the condition must
// use the same expression as RESULT_MSECS or the time would not match. If two results share user,
// book and millisecond, the lowest QuizID is taken. With no match the subquery is NULL and the
// list comes back empty.
QList<AnswerRow> ClassroomClient::resultAnswers(qint64 userId, const QString& bookName,
                                                const QDateTime& stored) {
  // The result is found by the same milliseconds results() gave of it.
  return answerRows(connection().exec(
      "SELECT " ANSWER_COLUMNS
      " FROM korubera_report.\"Answers\" a"
      " WHERE a.\"QuizID\" = (SELECT r.\"QuizID\" FROM korubera_report.\"Results\" r"
      "   WHERE r.\"UserID\" = $1 AND r.\"BookName\" = $2"
      "   AND (extract(epoch FROM r.\"EDate\") * 1000)::bigint = $3"
      "   ORDER BY r.\"QuizID\" LIMIT 1)"
      " ORDER BY a.\"Place\"",
      {pgInt(userId), pgText(bookName), pgInt(stored.toMSecsSinceEpoch())}));
}

// A question the server returns no row for is absent from the hash. Look it up with contains() or
// a chosen default, as QHash::value() alone would give 0, the same as a question nobody recalls.
QHash<qint64, double> ClassroomClient::questionRecall(const QString& bookName, const QDate& day) {
  const PgResult rows = connection().exec(
      "SELECT question_id, mean_retrievability FROM korubera_report.question_recall($1, $2::date)",
      {pgText(bookName), pgText(day.toString(Qt::ISODate))});
  QHash<qint64, double> recall;
  for (int row = 0; row < rows.rows(); ++row)
    recall.insert(rows.toInt(row, 0), rows.toDouble(row, 1));
  return recall;
}

// Unlike finishedAnswers(), this does not join Results, so answers of quizzes without a result are
// included, in order of quiz id and not of time.
QList<AnswerRow> ClassroomClient::answers(const QString& bookName) {
  return answerRows(connection().exec("SELECT " ANSWER_COLUMNS " FROM korubera_report.\"Answers\" a"
                                      " WHERE a.\"BookName\" = $1"
                                      " ORDER BY a.\"QuizID\", a.\"Place\"",
                                      {pgText(bookName)}));
}

namespace {

// The column numbers 0 to 14 follow the order of ANSWER_COLUMNS, with the three buttons at 6 to 8.
// A column added in the middle of that macro shifts all the later numbers here.
QList<AnswerRow> answerRows(const PgResult& rows) {
  QList<AnswerRow> list;
  for (int row = 0; row < rows.rows(); ++row) {
    AnswerRow answer;
    answer.quizId = rows.toInt(row, 0);
    answer.userName = rows.text(row, 1);
    answer.bookName = rows.text(row, 2);
    answer.place = static_cast<int>(rows.toInt(row, 3));
    answer.questionId = rows.toInt(row, 4);
    answer.question = rows.text(row, 5);
    answer.buttons = {rows.text(row, 6), rows.text(row, 7), rows.text(row, 8)};
    answer.answerPos = static_cast<int>(rows.toInt(row, 9));
    answer.chosenPos = static_cast<int>(rows.toInt(row, 10));
    answer.chosenAnswer = rows.text(row, 11);
    answer.right = rows.toBool(row, 12);
    answer.seconds = rows.toDouble(row, 13);
    answer.answered = localTime(rows, row, 14);
    list.append(answer);
  }
  return list;
}

}  // namespace
