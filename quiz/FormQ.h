#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "QuizModel.h"

class AppContext;
class QPushButton;
class TFormRes;
class TFormReview;

namespace Ui {
class TFormQ;
}

// The quiz window: shows a QuizModel that takes the logged-in user once
// through every question of the current book, in order, with the answers
// freshly arranged on the three buttons for each question (keys 1, 2 and 3
// answer with them). Created once and opened modally by the login; every
// opening starts a new quiz from the first question.
//
// While a quiz runs the book stays open read-only; closing the window (at the
// end or at any time) closes it. A quiz closed before its end stores nothing.
// After the end message the questions answered wrongly are listed (unless
// [Quiz] Review is off), and may be taken again as a practice that stores
// nothing. When questions of the book are due for the learner, the opening
// offers 今日の復習 first: those questions, asked the same way, their answers
// kept as a review's.
class TFormQ : public QDialog {
  Q_OBJECT

 public:
  TFormQ(AppContext& ctx, TFormRes& formRes, QWidget* parent = nullptr);
  ~TFormQ() override;

  // Shows the next question of the quiz, freshly arranged, or finishes the
  // quiz when there is none: the rate is shown, the result and its answers
  // stored (or, when they cannot be, kept pending and the user told so), the
  // mistakes reviewed and the window closed. Throws StoreError.
  void DispQuestion();
  // Sends the answer on button `position` (1..3) and shows its verdict: the
  // counts, the explanation (when the question has one) and the feedback
  // dialog. Does nothing when no question waits for an answer. Throws
  // StoreError.
  void Judge(int position);

  // The quiz being shown.
  const QuizModel& quiz() const { return quiz_; }

  // Makes the source of each quiz: the current book's own (makeBookQuizSource)
  // unless another is set, such as a database server's that arranges and
  // judges out of the quiz taker's reach.
  using SourceMaker = std::function<std::unique_ptr<QuizSource>()>;
  void setSourceMaker(SourceMaker maker) { sourceMaker_ = std::move(maker); }

  // What became of a finished quiz stored elsewhere than in the data folder:
  // the rate to show (the one the store computed), and when the result could
  // not be stored yet, what to tell the quiz taker.
  struct StoredElsewhere {
    double rate = 0;
    QString trouble;
    bool rateHidden = false;  // a test: the rate is told once the teacher closes it
  };
  // Stores each finished recorded quiz instead of Krecord.DB, such as on the
  // database server the questions came from; the rate it returns is the one
  // the end message shows. It never throws. Unset: the data folder keeps it.
  using ResultSink = std::function<StoredElsewhere(const QuizModel&)>;
  void setResultSink(ResultSink sink) { resultSink_ = std::move(sink); }

  // 今日の復習 from elsewhere than the data folder, such as the database
  // server that keeps the learner's answers, computes what is due and keeps
  // the review's answers itself: the source of a review of at most `limit`
  // due questions and how many they are, or none when nothing is due. Unset:
  // the data folder's answers and book, and the review's answers kept there.
  // It throws StoreError.
  struct DueReview {
    std::unique_ptr<QuizSource> source;
    qsizetype count = 0;
  };
  using ReviewMaker = std::function<std::optional<DueReview>(int limit)>;
  void setReviewMaker(ReviewMaker maker) { reviewMaker_ = std::move(maker); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void startQuiz();
  // Before a quiz: when questions of the book are due for the learner,
  // offers 今日の復習 and, when taken, starts it instead of the quiz.
  // Whether it was started.
  bool offerDailyReview();
  // The review of the questions due by the data folder's answers.
  std::optional<DueReview> folderReview(int limit);
  // Stores the finished quiz or review, or keeps it pending and tells so.
  void keepResult();
  void answerClicked(int position);
  void showQuestion();
  void showCounts();
  void finishQuiz();
  void showEndMessage(const QString& rate);
  void showTestEndMessage();
  void closeWindow();
  void setExplanationShown(bool shown);
  QPushButton* answerButton(int position) const;

  AppContext& ctx_;
  TFormRes& formRes_;
  std::unique_ptr<Ui::TFormQ> ui_;
  TFormReview* review_;
  QuizModel quiz_;
  SourceMaker sourceMaker_;
  ResultSink resultSink_;
  ReviewMaker reviewMaker_;
  bool placed_ = false;
  bool opening_ = false;  // inside showEvent, before the modal loop runs
};
