/*
 * Runs a quiz one question at a time: start sets the source and clears the state, then showNext
 * and answer take turns until the source has no more. Each answer is appended to answers_, from
 * which the mistakes, a practice and the stored answers are built, so these still work once the
 * source is closed.
 */
#include "QuizModel.h"

#include <cmath>

#include "LocalQuizSource.h"
#include "Rate.h"

// With buttonKinds {SecondWrong, Right, FirstWrong}, asking for Right gives buttons[1], the text
// on Button2. The text is empty when no button carried the kind.
QString AnsweredQuestion::textOf(AnswerKind kind) const {
  for (int b = 0; b < 3; ++b)
    if (verdict.buttonKinds[b] == kind) return shown.buttons[b];
  return {};
}

void QuizModel::start(std::unique_ptr<QuizSource> source, Kind kind) {
  source_ = std::move(source);
  kind_ = kind;
  question_.reset();
  answered_ = false;
  answers_.clear();
  right_ = wrong_ = hidden_ = 0;
}

void QuizModel::startPractice() {
  QList<BookBulk::Row> questions;
  for (const AnsweredQuestion& mistake : mistakes())
    questions.append(
        {mistake.shown.questionId,
         {mistake.shown.question, mistake.rightText(), mistake.textOf(AnswerKind::FirstWrong),
          mistake.textOf(AnswerKind::SecondWrong), mistake.verdict.explanation}});
  // The rows must be complete before this call, because start clears the answers they are built
  // from.
  start(std::make_unique<QuestionListSource>(std::move(questions)), Kind::Practice);
}

bool QuizModel::showNext() {
  Q_ASSERT(source_);
  std::optional<PresentedQuestion> next = source_->next();
  // At the end the last question and its answered state stay as they were.
  if (!next) return false;
  question_ = std::move(next);
  answered_ = false;
  shownFor_.start();
  return true;
}

const AnsweredQuestion& QuizModel::answer(int button) {
  // Read before judging, so the source's own time is not counted: 2,345,678,900 ns become 2346 ms,
  // then 2.346 seconds.
  Q_ASSERT(awaitingAnswer());
  // Milliseconds are all a person's answer time needs.
  const double seconds = std::round(double(shownFor_.nsecsElapsed()) / 1e6) / 1000.0;
  // May throw, so it comes before any state changes: the same question then still awaits its
  // answer.
  const Verdict verdict = source_->judgeTimed(button, seconds);
  answered_ = true;
  if (verdict.recordedOnly)
    ++hidden_;
  else
    ++(verdict.right() ? right_ : wrong_);
  answers_.append({*question_, verdict, seconds});
  // Refers into answers_, so a caller must not hold it past the next answer or start.
  return answers_.back();
}

QList<AnsweredQuestion> QuizModel::mistakes() const {
  QList<AnsweredQuestion> wrong;
  for (const AnsweredQuestion& answered : answers_)
    if (!answered.verdict.recordedOnly && !answered.verdict.right()) wrong.append(answered);
  return wrong;
}

double QuizModel::rate() const { return quizRate(right_, wrong_); }

FinishedQuiz QuizModel::result(qint64 userId, const QString& bookName,
                               const QDateTime& finishedAt) const {
  // rate() is called for a review too, so its need for at least one judged answer applies to every
  // kind.
  FinishedQuiz quiz{userId, bookName, rate(), finishedAt, {}};
  if (kind_ == Kind::Review) quiz.origin = AnswerOrigin::Review;
  quiz.answers.reserve(answers_.size());
  for (const AnsweredQuestion& a : answers_)
    quiz.answers.append({a.shown.place, a.shown.questionId, a.shown.question, a.rightText(),
                         a.textOf(AnswerKind::FirstWrong), a.textOf(AnswerKind::SecondWrong),
                         a.verdict.chosenKind(), a.verdict.chosen, a.seconds});
  return quiz;
}
