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
// publishes the current book on the classroom server, shows a class taking
// a quiz there, and sets how the current book's quizzes draw their questions.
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
  // 出題数 and 出題順 of the current book file, read when the window is
  // shown and stored in the book as soon as either is changed.
  void showDrawSettings();
  void saveDrawSettings();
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
