#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class AppContext;

namespace Ui {
class TFormM;
}

// The maintenance window: shows the current book, makes new books from the
// template, opens the editor and the two result reports, moves questions
// in and out of books, and publishes the current book on the classroom server.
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
  void showCurrentBook();
  // "問題集の公開" needs a classroom server.
  void showPublishAvailability();

  AppContext& ctx_;
  std::unique_ptr<Ui::TFormM> ui_;
  QString lastNewBookName_;  // filled into the save dialog next time
  bool centred_ = false;
};
