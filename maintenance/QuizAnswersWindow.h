#pragma once

#include <QDialog>
#include <memory>

#include "RecordedAnswers.h"
#include "ReportOutput.h"

class Dialogs;
namespace Ui {
class QuizAnswersWindow;
}

// One quiz's answers question by question: the question as it was shown,
// the answer chosen, whether it was right, the button and the seconds.
class QuizAnswersWindow : public QDialog {
  Q_OBJECT

 public:
  // Files it writes are checked against `targets`.
  QuizAnswersWindow(Dialogs& dialogs, WriteTarget targets, QWidget* parent = nullptr);
  ~QuizAnswersWindow() override;

  void showAnswers(const QString& userName, const ResultKey& result,
                   const QList<RecordedAnswer>& answers);

 private:
  ReportSheet sheet();

  std::unique_ptr<Ui::QuizAnswersWindow> ui_;
  QString userName_;
  ResultKey result_;
  QList<RecordedAnswer> answers_;
  ReportOutput output_;
};
