#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "BookBulk.h"
#include "RecordedAnswers.h"

// How the questions of one book fare, computed from every kept answer: per
// question the number of answers, the share answered right (facility), how
// often each wrong answer was chosen, the discrimination and the mean time;
// for the book the number of quizzes, the mean and spread of their rates and
// the reliability coefficient (KR-20, which is Cronbach's alpha for right /
// wrong scores). Questions that are likely faulty are flagged with reasons a
// teacher can act on.
//
// Only answers to the book's current texts count: an answer given while the
// question or one of its answers read differently is counted apart
// (changedAnswers), and answers to questions no longer in the book are left
// out (removedAnswers). A quiz's score is the share of its counted answers
// that are right.
namespace ItemAnalysis {

// Facility and distractor flags need at least this many answers: with fewer,
// one lucky or unlucky answer decides.
constexpr int kMinAnswersToFlag = 5;
// Facility at or below / at or above these is flagged.
constexpr double kHardFacility = 0.1;
constexpr double kEasyFacility = 0.95;

struct QuestionStats {
  qint64 questionId = 0;
  QString question;  // current text
  int answers = 0;   // counted answers
  int right = 0;
  int firstWrong = 0;   // Mistake1 chosen
  int secondWrong = 0;  // Mistake2 chosen
  int changedAnswers = 0;
  std::optional<double> facility;  // right / answers, 0 to 1
  // Correlation of this question's score with the score on the rest of the
  // book, over the quizzes that answered it and at least one other counted
  // question; none when either score does not vary.
  std::optional<double> discrimination;
  std::optional<double> meanSeconds;
  // The learners who answered it, each by the memory model over every
  // answer they gave to it, in quizzes and in reviews, whatever texts it
  // showed (the memory that picks their 今日の復習): the mean chance of
  // recalling it on the day of the analysis, and the share expected to
  // answer it right that day (a guess right 1 in 3 counted in, so that it
  // compares with the facility). Nothing else counts a review's answer.
  std::optional<double> meanRetrievability;
  std::optional<double> expectedRightToday;
  QStringList flags;  // why the question is likely faulty; empty when not
};

struct BookStats {
  int quizzes = 0;                   // quizzes with at least one counted answer
  std::optional<double> meanRate;    // percent
  std::optional<double> rateSpread;  // standard deviation of the rates, percent
  std::optional<double> reliability;
  int reliabilityQuizzes = 0;  // quizzes that answered every current question
  QString reliabilityNote;     // why there is no coefficient; empty when there is
  int changedAnswers = 0;
  int removedAnswers = 0;
  QList<QuestionStats> questions;  // one per current question, in QuestionID order
};

// The analysis fed one quiz at a time, keeping only running sums per
// question and for the book, so that a book's answers need never be held at
// once. Quizzes are added in the order their results were stored.
class Accumulator {
 public:
  // `book`: the current rows of the book, in QuestionID order; `today`:
  // the day the learners' memory is taken on.
  explicit Accumulator(QList<BookBulk::Row> book, const QDate& today = QDate::currentDate());
  ~Accumulator();
  Accumulator(const Accumulator&) = delete;
  Accumulator& operator=(const Accumulator&) = delete;

  // An answer of a review, which counts in its learner's memory only. Every
  // review answer is added before the first quiz.
  void addReview(const ReviewedAnswer& answer);
  void add(const RecordedQuiz& quiz);
  BookStats finish();

 private:
  // The learner's review answers given before `until` (all when invalid)
  // replayed into their memory, in the order given.
  void replayReviews(qint64 userId, const QDateTime& until);
  void addMemory(QList<QuestionStats>& questions) const;

  struct Sums;
  std::unique_ptr<Sums> sums_;
};

// `book`: the current rows of the book, in QuestionID order.
BookStats analyse(const QList<BookBulk::Row>& book, const QList<RecordedQuiz>& quizzes,
                  const QDate& today = QDate::currentDate());

// The learners' mean chance of recall per QuestionID, as the classroom
// server computes it from its own answers, set in place of the one the
// accumulator replayed; questions not in `meanRetrievability` have none.
void setRecall(BookStats& stats, const QHash<qint64, double>& meanRetrievability);

// The questions as the answers last showed them, for a book whose file is
// not at hand (results name a book, not where it lies): per QuestionID the
// texts of its latest answer, in QuestionID order.
QList<BookBulk::Row> bookFromAnswers(const QList<RecordedQuiz>& quizzes);

// The same, fed one quiz at a time in the order their results were stored.
class LatestTexts {
 public:
  void add(const RecordedQuiz& quiz);
  QList<BookBulk::Row> book() const { return latest_.values(); }

 private:
  QMap<qint64, BookBulk::Row> latest_;
};

// The lines above the table: quizzes, mean and spread of the rate, the
// reliability coefficient or why there is none, and the answers not counted.
QStringList summaryLines(const BookStats& stats);

// Pearson's correlation of two equally long series; none when there are
// fewer than two pairs or either series does not vary.
std::optional<double> correlation(const QList<double>& x, const QList<double>& y);

}  // namespace ItemAnalysis
