#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <memory>
#include <optional>

class PgConnection;

// What the classroom server's functions take and give.
namespace Classroom {

struct PublishedBook {
  QString name;
  int questionCount = 0;
};

struct QuizStart {
  QUuid token;  // the quiz's only handle; unguessable
  int questionCount = 0;
};

// A question as the quiz shows it: never which button is right.
struct Question {
  int place = 0;  // 1..count
  int count = 0;
  qint64 questionId = 0;
  QString text;
  std::array<QString, 3> buttons;  // Button1..Button3
};

// Told only once the answer is recorded. A quiz of a test that is not
// closed is told only that the answer was recorded (recordedOnly): then
// chosenPos alone is set.
struct Verdict {
  bool recordedOnly = false;
  bool right = false;
  QString explanation;  // CorrectAnswer; may be empty
  int rightCount = 0;   // answers recorded so far
  int wrongCount = 0;
  int answerPos = 0;  // the button that carried the right answer (1..3)
  int chosenPos = 0;  // the button of the recorded answer (the first one sent)
};

struct Result {
  bool rateHidden = false;  // a test not closed yet: rate and rightCount are not told
  double rate = 0;          // percent, one decimal
  int rightCount = 0;
  int questionCount = 0;
  QDateTime stored;  // local time
};

// One row of a book to publish (the book table's columns).
struct BookRow {
  qint64 questionId = 0;
  QString question;
  QString correct;
  QString mistake1;
  QString mistake2;
  QString explanation;  // CorrectAnswer
};

// One stored result joined with its user's name, as the reports list them.
struct ResultRow {
  QString bookName;
  QString userName;
  double rate = 0;
  QDateTime stored;  // local time, to the millisecond
  qint64 userId = 0;
};

enum class ResultOrder { ByRate, ByUserAndDate };

// One answered question of a quiz as its review shows it.
struct ReviewRow {
  int place = 0;
  qint64 questionId = 0;
  QString question;
  std::array<QString, 3> buttons;
  int answerPos = 0;
  int chosenPos = 0;
  bool right = false;
  QString explanation;
  std::optional<double> rate;  // the quiz's stored rate (the same on every row); none before it is
};

// One recorded answer with what was shown.
struct AnswerRow {
  qint64 quizId = 0;
  QString userName;
  QString bookName;
  int place = 0;
  qint64 questionId = 0;
  QString question;
  std::array<QString, 3> buttons;
  int answerPos = 0;     // the button that carried the right answer
  int chosenPos = 0;     // the button clicked
  QString chosenAnswer;  // "Correct", "Mistake1" or "Mistake2"
  bool right = false;
  double seconds = 0;
  QDateTime answered;  // local time
};

}  // namespace Classroom

// The program's side of the classroom server: one connection per client,
// typed calls for every server function, all sent as parameters.
//
// A quiz started, an answer recorded and a result stored are announced to a
// teacher's window watching the book (korubera_api.announce) in a
// transaction of their own after the one that recorded them; an answer's
// and a finish's announcement travel with the call itself, in one round trip.
//
// The constructor connects and checks the server's schema version. When the
// connection breaks, the call fails with ServerCause::ConnectionLost and the
// next call connects again, so the same call can simply be repeated: an
// answer or a finish that reached the server is not stored twice. Every
// failure throws ServerError.
class ClassroomClient {
 public:
  explicit ClassroomClient(QString connectionString);
  ~ClassroomClient();
  ClassroomClient(const ClassroomClient&) = delete;
  ClassroomClient& operator=(const ClassroomClient&) = delete;

  // Learners (korubera_learner).
  // Finds or adds the user; the name is cut to 20 bytes of code page 932 as
  // the data folder cuts it. Returns the user's number.
  qint64 registerUser(const QString& name);
  QList<Classroom::PublishedBook> listBooks();
  // The book name is cut like the result table's BookName.
  Classroom::QuizStart startQuiz(qint64 userId, const QString& bookName);
  // The first question not yet answered; none when all are answered.
  std::optional<Classroom::Question> nextQuestion(const QUuid& token);
  // `position` is the button clicked (1..3), `seconds` the time taken.
  // Sending the same place again returns the recorded verdict.
  Classroom::Verdict answer(const QUuid& token, int place, int position, double seconds);
  // Stores the result once and returns it; again, it returns the same result.
  Classroom::Result finish(const QUuid& token);
  // 今日の復習: a review of at most `limit` (1..1000) of the questions of
  // the published book due today for the user by the memory model over
  // every answer the user gave to it, the lowest chance of recall first.
  // None when nothing is due or the book is given as a test. The review is
  // answered like a quiz (nextQuestion, answer) and never finished: its
  // answers are kept as a review's, and it stores no result.
  std::optional<Classroom::QuizStart> startReview(qint64 userId, const QString& bookName,
                                                  int limit);
  // The answered questions of the quiz with their right answers; for a quiz
  // of a test only once the teacher has closed it (TestNotClosed before).
  QList<Classroom::ReviewRow> review(const QUuid& token);

  // Teachers (korubera_teacher).
  // Publishes `rows` as the book `bookName` (cut like BookName; texts cut to
  // their columns), replacing an earlier copy, with how the server draws
  // each quiz's questions from it: `drawCount` of them at random (0 for
  // all), in the book's order or, `drawShuffled`, in a random order.
  // Returns the number of questions.
  int publishBook(const QString& bookName, const QList<Classroom::BookRow>& rows, int drawCount = 0,
                  bool drawShuffled = false);
  // "テストとして出題": from now on the published book is given as a test;
  // false when its test was open already.
  bool openTest(const QString& bookName);
  // Closes the book's open test (NoOpenTest when there is none), so that its
  // quizzes may be reviewed; returns the number of results it stored.
  int closeTest(const QString& bookName);
  // Whether the published book's test is open.
  bool testOpen(const QString& bookName);
  // Book names that have results, in ascending order.
  QStringList resultBookNames();
  QList<Classroom::ResultRow> results(const QString& bookName, Classroom::ResultOrder order);
  QList<Classroom::AnswerRow> answers(const QString& bookName);
  // Every user name, ascending.
  QStringList userNames();
  // The user's results, oldest first (then by book name).
  QList<Classroom::ResultRow> userResults(const QString& userName);
  // The answers of the quizzes of `bookName` whose result is stored, in the
  // order the results were stored, each quiz's in the order given.
  QList<Classroom::AnswerRow> finishedAnswers(const QString& bookName);
  // The answers of the quiz that stored the result of `userId` on `bookName`
  // at `stored` (as results() gives it); none for a result moved in from a
  // data folder.
  QList<Classroom::AnswerRow> resultAnswers(qint64 userId, const QString& bookName,
                                            const QDateTime& stored);
  // Per QuestionID of `bookName` that a learner answered: the mean chance
  // of recalling it on `day` over the learners who answered it, each by the
  // memory model over every answer they gave to the book, in quizzes and in
  // reviews (korubera_report.question_recall).
  QHash<qint64, double> questionRecall(const QString& bookName, const QDate& day);

  // The connection, connecting again when it has broken.
  PgConnection& connection();

 private:
  QString connectionString_;
  std::unique_ptr<PgConnection> connection_;
};
