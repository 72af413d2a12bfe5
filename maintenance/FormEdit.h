#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "TableSource.h"

class AppContext;
class TDatabase;
class TTable;

namespace Ui {
class TFormEdit;
}

// The book editor: the questions of the current book, one row at a time, in
// data-bound controls with a record navigator. The book is open while the
// window is shown; it is opened afresh, for the book current at that moment,
// each time the window is shown.
class TFormEdit : public QDialog {
  Q_OBJECT

 public:
  explicit TFormEdit(AppContext& ctx, QWidget* parent = nullptr);
  ~TFormEdit() override;

  // The next showing opens on the question `questionId` instead of the first
  // row (when the book has it).
  void showQuestionNext(qint64 questionId) { startQuestion_ = questionId; }

  // The data source of the controls (for the navigator's state and tests).
  const TableSource& source() const { return source_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Opens the current book, editable, in QuestionID order; a store error
  // ends in the exception box and leaves the controls empty.
  void FormShow();
  // Drops a row not yet posted, closes the table, then the connection.
  void FormClose();
  // Before a changed row is stored: shows its quality warnings (empty or
  // equal answers, a question the book has already, ...) and asks whether to
  // store it anyway. True when there is nothing to warn of or the user
  // agrees.
  bool confirmRow();

  AppContext& ctx_;
  std::unique_ptr<Ui::TFormEdit> ui_;
  TableSource source_;
  std::unique_ptr<TDatabase> database_;
  std::unique_ptr<TTable> table_;
  std::optional<qint64> startQuestion_;
  bool centred_ = false;
};
