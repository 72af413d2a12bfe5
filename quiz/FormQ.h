#pragma once

#include <QDialog>
#include <memory>

class AppContext;
class BookCursor;
class QLineEdit;
class TFormRes;

namespace Ui {
class TFormQ;
}

// The quiz window: takes the logged-in user once through every question of
// the current book, in order, with the answers freshly arranged on the three
// buttons for each question. Created once and opened modally by the login;
// every opening starts a new quiz from the first question.
//
// While shown it keeps the book open read-only; closing the window (at the
// end or at any time) closes it. A quiz closed before its end stores nothing.
class TFormQ : public QDialog {
  Q_OBJECT

 public:
  TFormQ(AppContext& ctx, TFormRes& formRes, QWidget* parent = nullptr);
  ~TFormQ() override;

  // Draws a new AnswerPos, then shows the question under the cursor, or
  // finishes the quiz when the cursor is past the last row: the rate is
  // shown, the result stored (or, when it cannot be, kept pending and the
  // user told so) and the window closed. Throws StoreError.
  void DispQuestion();
  // Judges the answer on button `position` (1..3) against AnswerPos: counts
  // it, shows the explanation (when the question has one) and the feedback
  // dialog, then moves the cursor to the next row. Throws StoreError.
  void Judge(int position);

  // The button (1..3) carrying the right answer of the question shown.
  int AnswerPos() const { return answerPos_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startQuiz();
  void answerClicked(int position);
  void finishQuiz();
  void closeBook();
  void closeWindow();
  void setExplanationShown(bool shown);
  static void countOne(QLineEdit* counter);

  AppContext& ctx_;
  TFormRes& formRes_;
  std::unique_ptr<Ui::TFormQ> ui_;
  std::unique_ptr<BookCursor> book_;  // open while the window is shown
  int answerPos_ = 1;
  bool placed_ = false;
  bool opening_ = false;  // inside showEvent, before the modal loop runs
};
