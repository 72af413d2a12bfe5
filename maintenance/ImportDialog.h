#pragma once

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <memory>
#include <optional>

#include "QuestionImport.h"

class AppContext;
class ImportPreviewModel;
namespace Ui {
class ImportDialog;
}

// Importing questions from a CSV or tab-separated file the caller has chosen:
// the preview of every row with its problems and warnings, the encoding as
// detected with a choice to override it, a new book or the current book as
// the target, and the import of the rows without a problem. An import that
// takes longer than half a second shows its progress and can be cancelled;
// a cancelled or failed import leaves nothing written.
class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  // `bytes` is the file's content, `filePath` its name; `currentBookPath` the
  // book rows are appended to (empty: only a new book can be made);
  // `newBookPath` the new book's suggested path.
  ImportDialog(AppContext& ctx, const QString& filePath, const QByteArray& bytes,
               const QString& currentBookPath, const QString& newBookPath,
               QWidget* parent = nullptr);
  ~ImportDialog() override;

  // After the dialog was accepted: the book written and how many rows.
  const QString& writtenBook() const { return writtenBook_; }
  bool madeNewBook() const { return madeNewBook_; }
  int importedRows() const { return importedRows_; }

  const QuestionImport::Preview& preview() const { return preview_; }

 public slots:
  void reject() override;

 private:
  void refreshPreview();
  // Enables what the choices and the preview allow.
  void updateControls();
  void chooseNewBook();
  void startImport();
  // Told by the import how far it is; false when the user cancelled.
  bool importProgress(qint64 done, qint64 total);
  void setBusy(bool busy);
  std::optional<TextEncoding> chosenEncoding() const;
  // The questions of the current book, read once.
  const QStringList& currentBookQuestions();

  std::unique_ptr<Ui::ImportDialog> ui_;
  AppContext& ctx_;
  const QByteArray bytes_;
  const QString currentBookPath_;
  ImportPreviewModel* model_;
  QuestionImport::Preview preview_;
  std::optional<QStringList> bookQuestions_;

  bool importing_ = false;
  bool cancelRequested_ = false;
  QElapsedTimer importClock_;

  QString writtenBook_;
  bool madeNewBook_ = false;
  int importedRows_ = 0;
};
