#include "ImportDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

#include "AppContext.h"
#include "BookBulk.h"
#include "BookImport.h"
#include "BookPath.h"
#include "Boxes.h"
#include "Guarded.h"
#include "ImportPreviewModel.h"
#include "Settings.h"
#include "WriteTarget.h"
#include "ui_ImportDialog.h"

namespace {

// Progress is shown only for an import that takes longer than this.
constexpr qint64 kProgressDelayMs = 500;

const TextEncoding kEncodings[] = {TextEncoding::Utf8, TextEncoding::Utf8WithBom,
                                   TextEncoding::Cp932, TextEncoding::Utf16};

constexpr int kMaxColumnWidth = 180;

// The combo box entry that follows the detection.
constexpr int kDetected = -1;

}  // namespace

ImportDialog::ImportDialog(AppContext& ctx, const QString& filePath, const QByteArray& bytes,
                           const QString& currentBookPath, const QString& newBookPath,
                           QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::ImportDialog>()),
      ctx_(ctx),
      bytes_(bytes),
      currentBookPath_(currentBookPath),
      model_(new ImportPreviewModel(this)) {
  ui_->setupUi(this);
  ui_->labelFile->setText(QDir::toNativeSeparators(filePath));
  ui_->comboEncoding->addItem(QString(), kDetected);
  for (const TextEncoding encoding : kEncodings)
    ui_->comboEncoding->addItem(TextEncodings::displayName(encoding), int(encoding));
  ui_->editNewBook->setText(QDir::toNativeSeparators(newBookPath));
  ui_->radioNewBook->setChecked(true);
  if (currentBookPath_.isEmpty()) {
    ui_->radioAppend->setEnabled(false);
    ui_->labelCurrentBook->setText(QStringLiteral("(現在の問題集はありません)"));
  } else {
    ui_->labelCurrentBook->setText(bookName(currentBookPath_));
  }
  ui_->tablePreview->setModel(model_);
  ui_->tablePreview->verticalHeader()->hide();
  ui_->tablePreview->horizontalHeader()->setStretchLastSection(true);
  ui_->progressImport->hide();

  connect(ui_->comboEncoding, &QComboBox::currentIndexChanged, this, &ImportDialog::refreshPreview);
  connect(ui_->radioAppend, &QRadioButton::toggled, this, &ImportDialog::refreshPreview);
  connect(ui_->editNewBook, &QLineEdit::textChanged, this, &ImportDialog::updateControls);
  connect(ui_->buttonBrowse, &QPushButton::clicked, this, &ImportDialog::chooseNewBook);
  connect(ui_->buttonImport, &QPushButton::clicked, this, &ImportDialog::startImport);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &ImportDialog::reject);
  refreshPreview();
}

ImportDialog::~ImportDialog() = default;

std::optional<TextEncoding> ImportDialog::chosenEncoding() const {
  const int chosen = ui_->comboEncoding->currentData().toInt();
  if (chosen == kDetected) return std::nullopt;
  return static_cast<TextEncoding>(chosen);
}

const QStringList& ImportDialog::currentBookQuestions() {
  if (!bookQuestions_) {
    QStringList questions;
    for (const BookBulk::Row& row : BookBulk::readRows(currentBookPath_, ctx_.session()))
      questions.append(row.question.question);
    bookQuestions_ = questions;
  }
  return *bookQuestions_;
}

void ImportDialog::refreshPreview() {
  const bool append = ui_->radioAppend->isChecked();
  const bool read = guarded(ctx_.dialogs(), this, [&] {
    preview_ = QuestionImport::preview(bytes_, chosenEncoding(),
                                       append ? currentBookQuestions() : QStringList());
  });
  if (!read && append) {
    // The current book cannot be read: a new book is all that is left.
    ui_->radioAppend->setEnabled(false);
    ui_->radioNewBook->setChecked(true);
    return;
  }
  model_->setPreview(preview_);
  // Columns as wide as their first rows need, but no value wider than a
  // quarter of the grid, so that the findings stay in sight.
  ui_->tablePreview->resizeColumnsToContents();
  QHeaderView* header = ui_->tablePreview->horizontalHeader();
  for (int c = 0; c < ImportPreviewModel::Findings; ++c)
    header->resizeSection(c, std::min(header->sectionSize(c), kMaxColumnWidth));
  if (preview_.encodingDetected)
    ui_->comboEncoding->setItemText(
        0, QStringLiteral("自動判定 (%1)").arg(TextEncodings::displayName(preview_.encoding)));
  ui_->labelSummary->setText(
      QStringLiteral("%1 行 (%2%3): 取り込める行 %4、問題のある行 %5、注意 %6")
          .arg(preview_.rows.size())
          .arg(preview_.separator == u'\t' ? QStringLiteral("タブ区切り")
                                           : QStringLiteral("カンマ区切り"),
               preview_.hasHeader ? QStringLiteral("、見出し行あり") : QString())
          .arg(preview_.goodRowCount())
          .arg(preview_.problemRowCount())
          .arg(preview_.warningCount()));
  updateControls();
}

void ImportDialog::updateControls() {
  const bool append = ui_->radioAppend->isChecked();
  ui_->editNewBook->setEnabled(!append);
  ui_->buttonBrowse->setEnabled(!append);
  const bool targetGiven = append || !ui_->editNewBook->text().trimmed().isEmpty();
  ui_->buttonImport->setEnabled(preview_.goodRowCount() > 0 && targetGiven);
}

void ImportDialog::chooseNewBook() {
  FileRequest request;
  request.filter = QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb");
  request.defaultSuffix = QStringLiteral("kqb");
  const QFileInfo suggested(ui_->editNewBook->text().trimmed());
  request.initialFolder = suggested.absolutePath();
  request.fileName = suggested.fileName();
  if (const std::optional<QString> chosen = ctx_.dialogs().saveFile(this, request))
    ui_->editNewBook->setText(QDir::toNativeSeparators(*chosen));
}

void ImportDialog::startImport() {
  const bool append = ui_->radioAppend->isChecked();
  QString target = currentBookPath_;
  if (!append) {
    target = QDir::fromNativeSeparators(ui_->editNewBook->text().trimmed());
    if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".kqb");
  }
  const QList<BookQuestion::Question> rows = preview_.goodRows();
  setBusy(true);
  bool completed = false;
  const bool ok = guarded(ctx_.dialogs(), this, [&] {
    // Never the template (every new book would inherit the rows) nor
    // another file of the data folder, also not through a link.
    WriteTarget(ctx_.exeFolder(), ctx_.settings().filePath()).require(target);
    completed =
        BookImport::run(rows, append ? BookImport::Target::Append : BookImport::Target::NewBook,
                        target, ctx_.exeFolder(), ctx_.session(),
                        [this](qint64 done, qint64 total) { return importProgress(done, total); });
  });
  setBusy(false);
  if (!ok) return;
  if (!completed) {
    ui_->labelSummary->setText(
        QStringLiteral("取り込みを取り消しました。何も書き込んでいません。"));
    return;
  }
  writtenBook_ = target;
  madeNewBook_ = !append;
  importedRows_ = static_cast<int>(rows.size());
  accept();
}

bool ImportDialog::importProgress(qint64 done, qint64 total) {
  if (!ui_->progressImport->isVisible() && importClock_.elapsed() >= kProgressDelayMs) {
    ui_->progressImport->setRange(0, static_cast<int>(total));
    ui_->progressImport->show();
  }
  if (ui_->progressImport->isVisible()) ui_->progressImport->setValue(static_cast<int>(done));
  // The import runs in this thread: events are handled between its steps so
  // that the window paints and the cancel button answers.
  QCoreApplication::processEvents();
  return !cancelRequested_;
}

void ImportDialog::setBusy(bool busy) {
  importing_ = busy;
  cancelRequested_ = false;
  importClock_.start();
  for (QWidget* control :
       {static_cast<QWidget*>(ui_->comboEncoding), static_cast<QWidget*>(ui_->groupTarget),
        static_cast<QWidget*>(ui_->buttonImport)})
    control->setEnabled(!busy);
  if (!busy) {
    ui_->progressImport->hide();
    updateControls();  // puts the enabled states back as the choices say
  }
}

void ImportDialog::reject() {
  // Esc, the close box and the cancel button stop a running import first;
  // the dialog stays open to say so.
  if (importing_) {
    cancelRequested_ = true;
    return;
  }
  QDialog::reject();
}
