#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <memory>
#include <optional>

#include "BookBulk.h"
#include "FinishedQuiz.h"
#include "QuizSource.h"

// One answered question: what was shown, the verdict, and the seconds from
// showing it to the answer.
struct AnsweredQuestion {
  PresentedQuestion shown;
  Verdict verdict;
  double seconds = 0;

  // The text of the button that carried answer `kind`.
  QString textOf(AnswerKind kind) const;
  QString chosenText() const { return shown.buttons[verdict.chosen - 1]; }
  QString rightText() const { return textOf(AnswerKind::Right); }
};

// A quiz, without any window: it asks its source for each question in turn,
// sends the chosen button, counts the verdicts, times every answer, and
// knows when the quiz is over and its rate. The quiz window shows it.
class QuizModel {
 public:
  // A recorded quiz stores its result; a practice (a repeat of the questions
  // answered wrongly) stores nothing; a review (今日の復習) keeps its answers
  // as a review's, without a result.
  enum class Kind { Recorded, Practice, Review };

  // Starts a quiz over `source`, with no answers and both counts at 0.
  void start(std::unique_ptr<QuizSource> source, Kind kind = Kind::Recorded);
  // Starts a practice over the questions answered wrongly in this quiz, in
  // their order, with the answers arranged anew.
  void startPractice();
  // Lets go of the source (a book's source closes the book); the answers
  // and counts stay.
  void closeSource() { source_.reset(); }
  // Forgets everything (no source, no answers, counts at 0).
  void clear() { start(nullptr); }

  // True while there is a source to ask.
  bool active() const { return source_ != nullptr; }
  Kind kind() const { return kind_; }
  const QuizSource* source() const { return source_.get(); }

  // Asks the source for the next question and starts timing it; false when
  // there is none: the quiz is over. Requires active(). Throws StoreError;
  // the question shown before then stays.
  bool showNext();
  // True when a question is shown and not yet answered.
  bool awaitingAnswer() const { return source_ && question_ && !answered_; }
  const PresentedQuestion& question() const { return *question_; }

  // Sends button `button` (1..3) as the answer to the question shown and
  // counts the verdict. Requires awaitingAnswer(). Throws StoreError, and
  // then nothing is counted.
  const AnsweredQuestion& answer(int button);

  qint64 rightCount() const { return right_; }
  qint64 wrongCount() const { return wrong_; }
  // True when the source told of some answer only that it was recorded (a
  // test): the counts and the rate then say nothing.
  bool verdictsHidden() const { return hidden_ > 0; }
  // Every answer so far, in the order given (the book's order).
  const QList<AnsweredQuestion>& answers() const { return answers_; }
  QList<AnsweredQuestion> mistakes() const;
  // The rate of right answers (quizRate). Requires at least one answer
  // with a verdict.
  double rate() const;

  // The quiz as it is stored, finished at `finishedAt`; a review's marked
  // as one.
  FinishedQuiz result(qint64 userId, const QString& bookName, const QDateTime& finishedAt) const;

 private:
  std::unique_ptr<QuizSource> source_;
  Kind kind_ = Kind::Recorded;
  std::optional<PresentedQuestion> question_;
  bool answered_ = false;
  QElapsedTimer shownFor_;
  QList<AnsweredQuestion> answers_;
  qint64 right_ = 0;
  qint64 wrong_ = 0;
  qint64 hidden_ = 0;  // answers told only as recorded
};
