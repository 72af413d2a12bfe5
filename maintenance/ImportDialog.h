#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

#include "QuestionImport.h"

class AppContext;
class ImportPreviewModel;
namespace Ui {
class ImportDialog;
}

// Importing questions from a file the caller has chosen, CSV or
// tab-separated or one of the platforms' formats (QuestionFormats, the
// format found by the file's name and content):
// the preview of the file's rows with their problems and warnings (the first
// rows and those of the first findings; the rest counted), the encoding as
// detected with a choice to override it and a warning when the text reads as
// if it were wrong, whether the first row is a header, a new book or the
// current book as the target, and the import of the rows without a problem.
// The file is read and the book written off the window's thread
// (LongTask), with progress and a cancel button once it takes a moment; a
// cancelled or failed import leaves nothing written.
class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  // `filePath` is the file to read; `currentBookPath` the book rows are
  // appended to (empty: only a new book can be made); `newBookPath` the new
  // book's suggested path.
  ImportDialog(AppContext& ctx, const QString& filePath, const QString& currentBookPath,
               const QString& newBookPath, QWidget* parent = nullptr);
  ~ImportDialog() override;

  // Reads the file for the first preview, before the dialog is shown; false
  // when that failed (the exception box has said why) or was cancelled.
  bool load();

  // After the dialog was accepted: the book written and how many rows.
  const QString& writtenBook() const { return writtenBook_; }
  bool madeNewBook() const { return madeNewBook_; }
  int importedRows() const { return importedRows_; }

  const QuestionImport::Preview& preview() const { return preview_; }

 private:
  bool refreshPreview();
  void showPreview();
  // Enables what the choices and the preview allow.
  void updateControls();
  void chooseNewBook();
  void startImport();
  std::optional<TextEncoding> chosenEncoding() const;
  // The questions of the current book, read once; false when they could not be.
  bool readBookKeys();
  // The window that long work shows its progress over.
  QWidget* taskParent();

  std::unique_ptr<Ui::ImportDialog> ui_;
  AppContext& ctx_;
  const QString filePath_;
  const QString currentBookPath_;
  ImportPreviewModel* model_;
  QuestionImport::Preview preview_;
  bool previewRead_ = false;
  std::optional<bool> headerChoice_;  // the user's, once the check box was used
  std::optional<BookFormat> format_;  // as the first preview found it
  std::shared_ptr<const QuestionImport::QuestionKeys> bookKeys_;

  QString writtenBook_;
  bool madeNewBook_ = false;
  int importedRows_ = 0;
};
