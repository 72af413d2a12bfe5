#pragma once

#include <QList>
#include <optional>

#include "BookBulk.h"
#include "QuizSource.h"

// A source that arranges and judges on this computer: before every question,
// and once more before finding there is none, AnswerPos is drawn afresh
// (drawAnswerPos) and the answers are put on the buttons by
// arrangeAnswers; an answer is judged against AnswerPos. Subclasses give the
// questions in order.
class LocalQuizSource : public QuizSource {
 public:
  std::optional<PresentedQuestion> next() override;
  Verdict judge(int button) override;

  // The button (1..3) carrying the right answer of the question presented:
  // AnswerPos as drawn last.
  int answerPos() const { return answerPos_; }

 protected:
  // The questions: whether the cursor is past the last, the one under it,
  // moving on, and how many there are. Each may throw StoreError.
  virtual bool atEnd() = 0;
  virtual BookBulk::Row current() = 0;
  virtual void moveOn() = 0;
  virtual qint64 total() const = 0;

 private:
  int answerPos_ = 1;
  qint64 place_ = 1;
  bool answered_ = false;  // the question presented was answered: move on first
  std::optional<BookBulk::Row> shown_;
};

// The given questions, in their order (a repeat of the questions answered
// wrongly).
class QuestionListSource : public LocalQuizSource {
 public:
  explicit QuestionListSource(QList<BookBulk::Row> questions);

 protected:
  bool atEnd() override { return index_ >= questions_.size(); }
  BookBulk::Row current() override { return questions_.at(index_); }
  void moveOn() override { ++index_; }
  qint64 total() const override { return questions_.size(); }

 private:
  QList<BookBulk::Row> questions_;
  qsizetype index_ = 0;
};
