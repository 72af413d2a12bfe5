#pragma once

#include <QDialog>
#include <memory>

class AppContext;
namespace Ui {
class BookCheckWindow;
}

// "問題集の点検": the quality warnings of a whole book, one a line with the
// row's number in the book (counted from 1 in QuestionID order), its
// QuestionID, the column and what was found. Nothing in the book is changed.
class BookCheckWindow : public QDialog {
  Q_OBJECT

 public:
  BookCheckWindow(AppContext& ctx, QWidget* parent = nullptr);
  ~BookCheckWindow() override;

  // Reads and checks the book at `bookPath`. False when it cannot be read;
  // the error has been shown in the exception box then.
  bool check(const QString& bookPath);

 private:
  std::unique_ptr<Ui::BookCheckWindow> ui_;
  AppContext& ctx_;
};
