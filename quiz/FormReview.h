#pragma once

#include <QDialog>
#include <QList>

#include "QuizModel.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The review after a quiz: every question answered wrongly, in book order,
// with the answer chosen, the right answer and the explanation. The list
// scrolls by keyboard; Esc or "閉じる" closes the window, and
// "間違えた問題をもう一度" closes it asking for a practice on just those
// questions. Created once by the quiz window and shown modally over it. The
// same window shows the whole of a test once the teacher has closed it.
class TFormReview : public QDialog {
  Q_OBJECT

 public:
  // What exec() returns when a practice was asked for (Rejected when closed).
  static constexpr int Repeat = QDialog::Accepted;

  explicit TFormReview(QWidget* parent = nullptr);

  // Fills the window for the quiz on `bookName` whose wrong answers are
  // `mistakes`.
  void showMistakes(const QString& bookName, const QList<AnsweredQuestion>& mistakes);
  // Fills the window for a closed test on `bookName`: every question
  // `answered`, right or wrong, with its right answer and explanation, and
  // the rate (`rate` as shown, without "%"). No practice is offered.
  void showTestReview(const QString& bookName, const QList<AnsweredQuestion>& answered,
                      const QString& rate);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* heading_;
  QTableWidget* list_;
  QPushButton* repeat_;
  QPushButton* close_;
  void fill(const QStringList& columns, const QList<QStringList>& rows);

  bool placed_ = false;
};
