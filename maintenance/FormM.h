#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class AppContext;
class LearnerHistoryWindow;
class LiveClassWindow;
class QuestionAnalysisWindow;

namespace Ui {
class TFormM;
}

// The maintenance window: shows the current book, makes new books from the
// template, opens the editor, the two result reports, the question analysis
// and a learner's history, moves questions in and out of books,
// publishes the current book on the classroom server and shows a class
// taking a quiz there.
class TFormM : public QDialog {
  Q_OBJECT

 public:
  // The three windows are shown modally by their buttons; a null window
  // leaves its button without effect.
  TFormM(AppContext& ctx, QDialog* formScore, QDialog* formEdit, QDialog* formUser,
         QWidget* parent = nullptr);
  ~TFormM() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ButtonNewClick();
  void ButtonAnalysisClick();
  void ButtonHistoryClick();
  void ButtonLiveClick();
  void showCurrentBook();
  // "問題集の公開" and "授業の様子" need a classroom server.
  void showPublishAvailability();

  AppContext& ctx_;
  // Not yet made when this window is: only its address may be kept here.
  QDialog* formEdit_;
  // Made at their first opening and kept, as the other windows are.
  QuestionAnalysisWindow* analysis_ = nullptr;
  LearnerHistoryWindow* history_ = nullptr;
  LiveClassWindow* live_ = nullptr;
  std::unique_ptr<Ui::TFormM> ui_;
  QString lastNewBookName_;  // filled into the save dialog next time
  bool centred_ = false;
};
