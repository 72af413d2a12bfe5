/*
 * Asks for the maintenance word and hands it to FirstRun::prepare. The constructor fits texts and
 * fields to the given need, and each click on the OK button makes one attempt. Success accepts the
 * dialog; a problem with the word goes to an error box and any other failure to the exception box.
 * After either failure the fields are emptied and the dialog stays open.
 */
#include "DataFolderDialog.h"

#include <QDir>
#include <QGuiApplication>
#include <QShowEvent>
#include <optional>
#include <utility>

#include "Boxes.h"
#include "Cp932Limit.h"
#include "Guarded.h"
#include "Look.h"
#include "StoreError.h"
#include "ui_DataFolderDialog.h"

namespace {

// The login prompt takes this many bytes of code page 932; so do the words.
constexpr int kWordCapacity = 255;

QString introFor(FirstRun::Need need) {
  switch (need) {
    case FirstRun::Need::NewFolder:
      return QStringLiteral(
          "データフォルダがまだありません。次のフォルダに作成します。\n"
          "メンテナンス用の合言葉を決めて、2回入力してください。"
          "合言葉は、問題集の作成と編集、成績の集計に使います。");
    case FirstRun::Need::TablesWithKnownWord:
      return QStringLiteral(
          "データフォルダに表がありません。次のフォルダに作成します。\n"
          "設定されているメンテナンス用の合言葉を入力してください。");
    case FirstRun::Need::WordForTables:
      return QStringLiteral(
          "メンテナンス用の合言葉が設定されていません (設定ファイルがありません)。\n"
          "このデータフォルダの合言葉を入力してください。");
    case FirstRun::Need::Nothing:
      break;
  }
  return {};
}

// Problems of the typed word, told as the program tells foreseen problems;
// any other failure reaches the exception box.
bool isWordProblem(StoreCause cause) {
  return cause == StoreCause::UnusableWord || cause == StoreCause::WordsDiffer ||
         cause == StoreCause::WrongWord;
}

// Shows the wait cursor for one scope. Qt stacks override cursors, so each set needs exactly one
// restore; the destructor does it even when an exception leaves the scope.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

DataFolderDialog::DataFolderDialog(FirstRun::Need need, const QString& folder, Settings& settings,
                                   QList<DataFolder::Question> sample, Dialogs& dialogs,
                                   QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::DataFolderDialog>()),
      need_(need),
      folder_(folder),
      settings_(settings),
      sample_(std::move(sample)),
      dialogs_(dialogs) {
  ui_->setupUi(this);
  Look::setFont(this, 12);
  ui_->LabelIntro->setText(introFor(need));
  ui_->LabelFolder->setText(QDir::toNativeSeparators(QDir::cleanPath(folder)));
  // Only a new word is typed twice; otherwise the second field stays hidden and reaches prepare()
  // empty.
  const bool newWord = need == FirstRun::Need::NewFolder;
  ui_->LabelWordAgain->setVisible(newWord);
  ui_->EditWordAgain->setVisible(newWord);
  ui_->ButtonOk->setText(need == FirstRun::Need::WordForTables ? QStringLiteral("OK")
                                                               : QStringLiteral("作成"));
  // The words are typed as at the login prompt.
  Cp932Limit::attach(ui_->EditWord, kWordCapacity);
  Cp932Limit::attach(ui_->EditWordAgain, kWordCapacity);

  connect(ui_->ButtonOk, &QPushButton::clicked, this, &DataFolderDialog::ButtonOkClick);
  connect(ui_->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because deleting `ui_` needs the complete Ui type.
DataFolderDialog::~DataFolderDialog() = default;

void DataFolderDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, as when a minimised window is restored,
  // and must not move the dialog.
  if (!event->spontaneous()) Look::centreOnScreen(this);
}

void DataFolderDialog::ButtonOkClick() {
  // Carries a word problem out of the work, so that its box opens after the wait cursor is gone.
  std::optional<StoreError> refused;
  const bool ready = guarded(dialogs_, this, [&] {
    WaitCursor wait;  // hashing the word and making the tables take a moment
    try {
      FirstRun::prepare(need_, folder_, settings_, ui_->EditWord->text(),
                        ui_->EditWordAgain->text(), sample_);
    } catch (const StoreError& error) {
      if (!isWordProblem(error.cause())) throw;
      refused = error;
    }
  });
  // `ready` alone is not enough: a refused word is caught inside the work, so guarded() returns
  // true for it.
  if (ready && !refused) {
    accept();
    return;
  }
  if (refused) Boxes::error(dialogs_, this, refused->message());
  ui_->EditWord->clear();
  ui_->EditWordAgain->clear();
  ui_->EditWord->setFocus();
}
