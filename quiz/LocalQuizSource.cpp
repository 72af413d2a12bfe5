/*
 * Walks the cursor a subclass supplies: next() presents a question, judge() marks it answered, and
 * the following next() moves on.
 */
#include "LocalQuizSource.h"

#include "AnswerDraw.h"
#include "Arrangement.h"

std::optional<PresentedQuestion> LocalQuizSource::next() {
  // Without a judge() in between, the same question is presented again, newly arranged. Should
  // moveOn() throw, answered_ stays set.
  if (answered_) {
    moveOn();
    ++place_;
    answered_ = false;
  }
  answerPos_ = drawAnswerPos();
  if (atEnd()) {
    shown_.reset();
    return std::nullopt;
  }
  shown_ = current();
  const BookQuestion::Question& q = shown_->question;
  return PresentedQuestion{place_, total(), shown_->id, q.question,
                           arrangeAnswers(answerPos_, q.correct, q.mistake1, q.mistake2)};
}

Verdict LocalQuizSource::judge(int button) {
  Q_ASSERT(shown_ && button >= 1 && button <= 3);
  answered_ = true;
  return Verdict{button, arrangement(answerPos_), shown_->question.explanation};
}

QuestionListSource::QuestionListSource(QList<BookBulk::Row> questions)
    : questions_(std::move(questions)) {}
