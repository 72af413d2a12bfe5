/*
 * Takes an import from the first look at the file to the written book. load or a changed choice
 * calls refreshPreview, which reads the file through LongTask into preview_, and showPreview puts
 * the result into the grid, the labels and the buttons. startImport then hands that same preview_
 * to BookImport::runFile, so the import works from what was last shown. previewRead_ guards this
 * path: the import button stays disabled until a preview has been read. The result fields are set
 * just before accept.
 */
#include "ImportDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>

#include "AppContext.h"
#include "BookImport.h"
#include "BookPath.h"
#include "Boxes.h"
#include "ImportPreviewModel.h"
#include "LongTask.h"
#include "QuestionFormats.h"
#include "Settings.h"
#include "WriteTarget.h"
#include "ui_ImportDialog.h"

namespace {

const TextEncoding kEncodings[] = {TextEncoding::Utf8, TextEncoding::Utf8WithBom,
                                   TextEncoding::Cp932, TextEncoding::Utf16};

constexpr int kMaxColumnWidth = 180;

// The combo box entry that follows the detection.
constexpr int kDetected = -1;

}  // namespace

ImportDialog::ImportDialog(AppContext& ctx, const QString& filePath, const QString& currentBookPath,
                           const QString& newBookPath, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::ImportDialog>()),
      ctx_(ctx),
      filePath_(filePath),
      currentBookPath_(currentBookPath),
      model_(new ImportPreviewModel(this)) {
  ui_->setupUi(this);
  ui_->labelFile->setText(QDir::toNativeSeparators(filePath));
  // The detection entry comes first and starts without a text; showPreview later writes the
  // detected encoding into it by its index 0.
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
  ui_->labelEncodingWarning->hide();
  updateControls();

  // Connected after the widgets have their first values, so that setting them up reads no file;
  // load makes the first read.
  connect(ui_->comboEncoding, &QComboBox::currentIndexChanged, this, &ImportDialog::refreshPreview);
  // toggled also fires for changes made by code, so showPreview blocks it while it sets the box.
  // What arrives here is the user's choice, which later previews are given.
  connect(ui_->checkHeader, &QCheckBox::toggled, this, [this](bool checked) {
    headerChoice_ = checked;
    refreshPreview();
  });
  // The target decides which keys the preview is given, so switching it reads the file again.
  connect(ui_->radioAppend, &QRadioButton::toggled, this, &ImportDialog::refreshPreview);
  connect(ui_->editNewBook, &QLineEdit::textChanged, this, &ImportDialog::updateControls);
  connect(ui_->buttonBrowse, &QPushButton::clicked, this, &ImportDialog::chooseNewBook);
  connect(ui_->buttonImport, &QPushButton::clicked, this, &ImportDialog::startImport);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &ImportDialog::reject);
}

// Defined here because unique_ptr needs the complete Ui::ImportDialog to delete it, and the header
// only declares that class.
ImportDialog::~ImportDialog() = default;

bool ImportDialog::load() { return refreshPreview(); }

// load runs before the dialog is visible, so its progress goes over the parent window; later work
// goes over the dialog.
QWidget* ImportDialog::taskParent() { return isVisible() ? this : parentWidget(); }

std::optional<TextEncoding> ImportDialog::chosenEncoding() const {
  const int chosen = ui_->comboEncoding->currentData().toInt();
  if (chosen == kDetected) return std::nullopt;
  return static_cast<TextEncoding>(chosen);
}

// The keys are filled into a local object and stored once the task is done, so a failed or
// cancelled read leaves bookKeys_ null rather than half filled.
bool ImportDialog::readBookKeys() {
  if (bookKeys_) return true;
  auto keys = std::make_shared<QuestionImport::QuestionKeys>();
  const LongTask::Outcome outcome = LongTask::run(
      ctx_.dialogs(), taskParent(), QStringLiteral("問題集を読んでいます..."),
      [&](Progress&) { *keys = QuestionImport::keysOfBook(currentBookPath_, ctx_.session()); });
  if (outcome != LongTask::Outcome::Done) return false;
  bookKeys_ = keys;
  return true;
}

bool ImportDialog::refreshPreview() {
  const bool append = ui_->radioAppend->isChecked();
  if (append && !readBookKeys()) {
    // The current book cannot be read: a new book is all that is left.
    ui_->radioAppend->setEnabled(false);
    // This unchecks radioAppend, whose signal runs refreshPreview again for a new book. That
    // nested call has already set preview_ and the display when false is returned here.
    ui_->radioNewBook->setChecked(true);
    return false;
  }
  // format_ is empty until the first successful read and passed on from then, while the encoding
  // is taken afresh from the combo box.
  const QuestionImport::Options options{chosenEncoding(), headerChoice_, format_};
  const QuestionImport::QuestionKeys noKeys;
  const QuestionImport::QuestionKeys& keys = append ? *bookKeys_ : noKeys;
  QuestionImport::Preview preview;
  const LongTask::Outcome outcome =
      LongTask::run(ctx_.dialogs(), taskParent(), QStringLiteral("ファイルを確かめています..."),
                    [&](Progress& progress) {
                      preview = QuestionFormats::preview(filePath_, options, keys, progress);
                    });
  // Without a complete read the preview is emptied, so the grid shows no stale rows and the import
  // button is disabled.
  previewRead_ = outcome == LongTask::Outcome::Done;
  preview_ = previewRead_ ? std::move(preview) : QuestionImport::Preview();
  // The format found first holds while the choices change.
  if (previewRead_) format_ = preview_.format;
  // showPreview clears the summary when nothing was read, so the message about a cancelled check
  // has to be set after it.
  showPreview();
  if (outcome == LongTask::Outcome::Cancelled)
    ui_->labelSummary->setText(QStringLiteral("ファイルの確認を取り消しました。"));
  return previewRead_;
}

void ImportDialog::showPreview() {
  model_->setPreview(preview_);
  // Columns as wide as their first rows need, but no value wider than a
  // quarter of the grid, so that the findings stay in sight.
  ui_->tablePreview->resizeColumnsToContents();
  QHeaderView* header = ui_->tablePreview->horizontalHeader();
  // Findings is left out because it is the last section and stretches over the remaining width. A
  // column of 240 pixels becomes 180, one of 90 stays.
  for (int c = 0; c < ImportPreviewModel::Findings; ++c)
    header->resizeSection(c, std::min(header->sectionSize(c), kMaxColumnWidth));
  if (previewRead_ && preview_.encodingDetected)
    ui_->comboEncoding->setItemText(
        0, QStringLiteral("自動判定 (%1)").arg(TextEncodings::displayName(preview_.encoding)));
  {
    // Without the blocker, showing a detected header would fire toggled, be stored in
    // headerChoice_ as the user's choice and start another preview from within this one.
    const QSignalBlocker blocker(ui_->checkHeader);
    ui_->checkHeader->setChecked(preview_.hasHeader);
  }
  const QString warning = preview_.encodingWarning();
  ui_->labelEncodingWarning->setText(warning);
  ui_->labelEncodingWarning->setVisible(!warning.isEmpty());

  const bool csv = preview_.format == BookFormat::Csv;
  // Only CSV has a header row; XML says its own encoding.
  ui_->checkHeader->setEnabled(csv);
  ui_->comboEncoding->setEnabled(csv || preview_.format == BookFormat::Gift ||
                                 preview_.format == BookFormat::Aiken);
  // Ten comma-separated rows under a header, eight of them good, two with problems and one
  // warning, read "10 行 (カンマ区切り、見出し行あり): 取り込める行 8、問題のある行 2、注意 1".
  QString summary =
      csv ? QStringLiteral("%1 行 (%2%3): 取り込める行 %4、問題のある行 %5、注意 %6")
                .arg(preview_.rowCount)
                .arg(preview_.separator == u'\t' ? QStringLiteral("タブ区切り")
                                                 : QStringLiteral("カンマ区切り"),
                     preview_.hasHeader ? QStringLiteral("、見出し行あり") : QString())
                .arg(preview_.goodRowCount)
                .arg(preview_.problemRowCount)
                .arg(preview_.warningCount)
          : QStringLiteral("%1 問 (%2): 取り込める問題 %3、取り込めない問題 %4、注意 %5")
                .arg(preview_.rowCount)
                .arg(BookFormats::displayName(preview_.format))
                .arg(preview_.goodRowCount)
                .arg(preview_.problemRowCount)
                .arg(preview_.warningCount);
  for (const QString& note : preview_.notes) summary += QStringLiteral("。") + note;
  if (preview_.rows.size() < preview_.rowCount)
    summary += QStringLiteral("\n表示しているのは最初の %1 行と、指摘のある行です。")
                   .arg(QuestionImport::kShownRows);
  if (preview_.unlistedIssues > 0)
    summary += QStringLiteral(" ほかに %1 件の指摘があります。").arg(preview_.unlistedIssues);
  ui_->labelSummary->setText(previewRead_ ? summary : QString());
  updateControls();
}

void ImportDialog::updateControls() {
  const bool append = ui_->radioAppend->isChecked();
  ui_->editNewBook->setEnabled(!append);
  ui_->buttonBrowse->setEnabled(!append);
  // A new book name of blanks counts as no target. Appending needs no name, as the current book's
  // path is already known.
  const bool targetGiven = append || !ui_->editNewBook->text().trimmed().isEmpty();
  ui_->buttonImport->setEnabled(previewRead_ && preview_.goodRowCount > 0 && targetGiven);
}

void ImportDialog::chooseNewBook() {
  FileRequest request;
  request.filter = QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb");
  request.defaultSuffix = QStringLiteral("kqb");
  const QFileInfo suggested(ui_->editNewBook->text().trimmed());
  request.initialFolder = suggested.absolutePath();
  request.fileName = suggested.fileName();
  // A cancelled file dialog returns no value and leaves the name as it was; a new name reaches
  // updateControls through textChanged.
  if (const std::optional<QString> chosen = ctx_.dialogs().saveFile(this, request))
    ui_->editNewBook->setText(QDir::toNativeSeparators(*chosen));
}

void ImportDialog::startImport() {
  const bool append = ui_->radioAppend->isChecked();
  QString target = currentBookPath_;
  if (!append) {
    target = QDir::fromNativeSeparators(ui_->editNewBook->text().trimmed());
    // A name typed by hand may lack the suffix: "quiz" becomes "quiz.kqb".
    if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".kqb");
  }
  const QuestionImport::QuestionKeys noKeys;
  // bookKeys_ is set whenever appending is still selected, because refreshPreview switches back to
  // a new book when the keys cannot be read.
  const QuestionImport::QuestionKeys& keys = append ? *bookKeys_ : noKeys;
  // Both paths are fetched on the window's thread, before the task that uses them starts.
  const QString exeFolder = ctx_.exeFolder();
  const QString settingsFile = ctx_.settings().filePath();
  qint64 written = 0;
  const LongTask::Outcome outcome = LongTask::run(
      ctx_.dialogs(), this, QStringLiteral("取り込んでいます..."), [&](Progress& progress) {
        // Never the template (every new book would inherit the rows) nor
        // another file of the data folder, also not through a link.
        WriteTarget(exeFolder, settingsFile).require(target);
        written =
            BookImport::runFile(filePath_, preview_, keys,
                                append ? BookImport::Target::Append : BookImport::Target::NewBook,
                                target, exeFolder, ctx_.session(), progress);
      });
  if (outcome == LongTask::Outcome::Cancelled)
    ui_->labelSummary->setText(
        QStringLiteral("取り込みを取り消しました。何も書き込んでいません。"));
  // A cancelled or failed import keeps the dialog open with its preview, so another attempt can be
  // made.
  if (outcome != LongTask::Outcome::Done) return;
  writtenBook_ = target;
  madeNewBook_ = !append;
  importedRows_ = static_cast<int>(written);
  accept();
}
