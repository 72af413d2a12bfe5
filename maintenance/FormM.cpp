/*
 * Runs the maintenance window, from which the teacher reaches the work on books, results and the
 * classroom server. Its buttons act on the current book kept in the AppContext, and the window
 * holds no copy of it: after an action that may change the book, showCurrentBook() reads the name
 * and the draw settings again. Changes to the draw settings are written to the book at once, so
 * there is no save step. Work that may throw runs inside guarded(), which reports the error and
 * returns false.
 */
#include "FormM.h"

#include <QFileInfo>
#include <QShowEvent>
#include <QSignalBlocker>

#include "AppContext.h"
#include "BookDraw.h"
#include "BookPath.h"
#include "BookPublishing.h"
#include "BookTransfers.h"
#include "FormEdit.h"
#include "Guarded.h"
#include "LearnerHistoryWindow.h"
#include "LiveClassWindow.h"
#include "Look.h"
#include "NewBookFile.h"
#include "QuestionAnalysisWindow.h"
#include "SelectBook.h"
#include "Settings.h"
#include "TeacherServer.h"
#include "ui_FormM.h"

namespace {

const QString kNewBookFilter = QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb");
const QString kBookSuffix = QStringLiteral("kqb");

// The button shows `window` modally; without a window it does nothing.
void showModally(QDialog* window) {
  if (window) window->exec();
}

}  // namespace

// The three dialogs are not owned here. Their pointers are captured by the button connections, so
// they must live as long as the buttons can be clicked; null is allowed and makes the button do
// nothing.
TFormM::TFormM(AppContext& ctx, QDialog* formScore, QDialog* formEdit, QDialog* formUser,
               QWidget* parent)
    : QDialog(parent), ctx_(ctx), formEdit_(formEdit), ui_(std::make_unique<Ui::TFormM>()) {
  ui_->setupUi(this);
  Look::setFont(this, 12);
  Look::setFont(ui_->Label1, 15);

  // What a screen reader says of each control.
  setAccessibleName(QStringLiteral("メンテナンス"));
  setAccessibleDescription(QStringLiteral("集計、問題集の作成と編集"));
  ui_->EditBook->setAccessibleName(ui_->Label1->text());
  ui_->EditBook->setAccessibleDescription(QStringLiteral("集計以外の操作の対象となる問題集の名前"));
  const struct {
    QPushButton* button;
    QString description;
  } buttons[] = {
      {ui_->ButtonScore, QStringLiteral("問題集ごとの結果を、正解率の高い順に表示します")},
      {ui_->ButtonUser, QStringLiteral("問題集ごとの結果を、ユーザー別に表示します")},
      {ui_->ButtonNew, QStringLiteral("ひな形から新しい問題集を作ります")},
      {ui_->ButtonEdit, QStringLiteral("現在の問題集の問題を編集します")},
      {ui_->ButtonImport,
       QStringLiteral(
           "CSV やタブ区切りのファイルから問題を読み込み、新しい問題集か現在の問題集に加えます")},
      {ui_->ButtonExport, QStringLiteral("現在の問題集を CSV ファイルに書き出します")},
      {ui_->ButtonImportOld,
       QStringLiteral("旧形式のデータフォルダーから問題集、ユーザー、結果を取り込みます")},
      {ui_->ButtonCheck, QStringLiteral("現在の問題集に誤りのありそうな問題がないか調べます")},
      {ui_->ButtonAnalysis,
       QStringLiteral("問題ごとの正答率、誤答の選ばれ方、識別力と、問題集の信頼性を表示します")},
      {ui_->ButtonHistory, QStringLiteral("ユーザーを選んで、結果の推移と各回の解答を表示します")},
      {ui_->ButtonPublish, QStringLiteral("現在の問題集を教室のサーバーに公開します")},
      {ui_->ButtonCloseTest,
       QStringLiteral("テストとして出題した問題集を締め切り、正解と解説を見られるようにします")},
      {ui_->ButtonLive,
       QStringLiteral("出題中のクラスの進み具合と問題ごとの解答を、解答のたびに表示します")},
  };
  for (const auto& b : buttons) {
    b.button->setAccessibleName(b.button->text());
    b.button->setAccessibleDescription(b.description);
  }

  connect(ui_->ButtonScore, &QPushButton::clicked, this, [formScore] { showModally(formScore); });
  connect(ui_->ButtonUser, &QPushButton::clicked, this, [formUser] { showModally(formUser); });
  connect(ui_->ButtonEdit, &QPushButton::clicked, this, [formEdit] { showModally(formEdit); });
  connect(ui_->ButtonNew, &QPushButton::clicked, this, &TFormM::ButtonNewClick);
  // Books in and out; a new book they make is shown as the current one.
  const auto bookAction = [this](void (*action)(AppContext&, QWidget*)) {
    return [this, action] {
      action(ctx_, this);
      showCurrentBook();
    };
  };
  connect(ui_->ButtonImport, &QPushButton::clicked, this,
          bookAction(&BookTransfers::importQuestions));
  connect(ui_->ButtonExport, &QPushButton::clicked, this,
          bookAction(&BookTransfers::exportQuestions));
  connect(ui_->ButtonImportOld, &QPushButton::clicked, this,
          bookAction(&BookTransfers::importOldFolder));
  connect(ui_->ButtonCheck, &QPushButton::clicked, this, bookAction(&BookTransfers::checkBook));
  // Not made with bookAction: publishing takes a third argument, read from the check box at the
  // moment of the click, and lets its errors out, so it needs guarded() here. It does not change
  // the current book, so nothing is refreshed.
  connect(ui_->ButtonPublish, &QPushButton::clicked, this, [this] {
    guarded(ctx_.dialogs(), this, [this] {
      BookPublishing::publishCurrentBook(ctx_, this, ui_->CheckTest->isChecked());
    });
  });
  connect(ui_->ButtonCloseTest, &QPushButton::clicked, this, [this] {
    guarded(ctx_.dialogs(), this, [this] { BookPublishing::closeTestOfCurrentBook(ctx_, this); });
  });
  ui_->CheckTest->setAccessibleName(ui_->CheckTest->text());
  ui_->CheckTest->setAccessibleDescription(
      QStringLiteral("公開する問題集をテストとして出題します。締め切るまで、解答の正誤と解説は"
                     "表示されず、一人一回だけ受けられます"));
  connect(ui_->ButtonAnalysis, &QPushButton::clicked, this, &TFormM::ButtonAnalysisClick);
  connect(ui_->ButtonHistory, &QPushButton::clicked, this, &TFormM::ButtonHistoryClick);
  connect(ui_->ButtonLive, &QPushButton::clicked, this, &TFormM::ButtonLiveClick);
  showPublishAvailability();

  ui_->SpinDrawCount->setAccessibleName(ui_->LabelDrawCount->text());
  ui_->SpinDrawCount->setAccessibleDescription(
      QStringLiteral("一回の出題で問題集から無作為に選ぶ問題の数。すべてなら全問を出題します"));
  ui_->ComboDrawOrder->setAccessibleName(ui_->LabelDrawOrder->text());
  ui_->ComboDrawOrder->setAccessibleDescription(
      QStringLiteral("問題集の順に出題するか、出題のたびに順番を入れ替えるか"));
  // These signals also fire when code changes the values, so showDrawSettings() has to block them
  // while it fills the controls.
  connect(ui_->SpinDrawCount, &QSpinBox::valueChanged, this, &TFormM::saveDrawSettings);
  connect(ui_->ComboDrawOrder, &QComboBox::currentIndexChanged, this, &TFormM::saveDrawSettings);
}

void TFormM::ButtonAnalysisClick() {
  // Made on first use and reused afterwards, with this window as parent. The cast gives null when
  // formEdit_ is null or is not a TFormEdit, so the analysis window may get no editor.
  if (!analysis_)
    analysis_ = new QuestionAnalysisWindow(ctx_, qobject_cast<TFormEdit*>(formEdit_), this);
  analysis_->exec();
}

void TFormM::ButtonHistoryClick() {
  if (!history_) history_ = new LearnerHistoryWindow(ctx_, this);
  history_->exec();
}

// Not modal: the teacher may keep it open beside this window while the
// class answers.
void TFormM::ButtonLiveClick() {
  if (!live_) live_ = new LiveClassWindow(ctx_, this);
  // For a window that is already open show() changes nothing; raise() and activateWindow() then
  // bring it to the front.
  live_->show();
  live_->raise();
  live_->activateWindow();
}

TFormM::~TFormM() = default;

void TFormM::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Restoring a minimised window reads nothing again. Any other showing does, as the current book
  // or the settings may have changed while the window was hidden.
  if (event->spontaneous()) return;
  showCurrentBook();
  showPublishAvailability();
  if (!centred_) {
    centred_ = true;
    Look::centreOnScreen(this);
  }
}

void TFormM::showCurrentBook() {
  ui_->EditBook->setText(ctx_.book().name());
  showDrawSettings();
}

void TFormM::showDrawSettings() {
  // Without the blockers, filling the controls would write to the book. Going from a shuffled book
  // to one with 10 questions in order, setValue(10) would call saveDrawSettings() while the order
  // box still showed the old book's choice, and store 10 with shuffling in the new book.
  const QSignalBlocker countSignals(ui_->SpinDrawCount);
  const QSignalBlocker orderSignals(ui_->ComboDrawOrder);
  DrawSettings settings;
  // A book chosen from the server's list has no file here to keep them.
  const bool readable = !ctx_.book().path().isEmpty() && ctx_.book().startEnabled() &&
                        guarded(ctx_.dialogs(), this, [&] {
                          settings =
                              BookDraw::read(bookTablePath(ctx_.book().path()), ctx_.session());
                        });
  // Index 1 of the order box means shuffled and 0 means book order; saveDrawSettings() reads it
  // back the same way. When the book could not be read, the controls show the initial values but
  // are disabled, so the user cannot store those by accident.
  ui_->SpinDrawCount->setValue(settings.count);
  ui_->ComboDrawOrder->setCurrentIndex(settings.shuffled ? 1 : 0);
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->LabelDrawCount, ui_->SpinDrawCount,
                                                          ui_->LabelDrawOrder, ui_->ComboDrawOrder})
    control->setEnabled(readable);
}

void TFormM::saveDrawSettings() {
  // Both values are stored together on every change of either. Publishing reads them from the book
  // file and not from these controls, so they have to be written before the teacher can press the
  // button.
  const DrawSettings settings{ui_->SpinDrawCount->value(),
                              ui_->ComboDrawOrder->currentIndex() == 1};
  // A failed write shows its error and then what the book really keeps.
  if (!guarded(ctx_.dialogs(), this, [&] {
        BookDraw::write(bookTablePath(ctx_.book().path()), ctx_.session(), settings);
      }))
    showDrawSettings();
}

void TFormM::ButtonNewClick() {
  FileRequest request;
  request.filter = kNewBookFilter;
  request.defaultSuffix = kBookSuffix;  // the dialog adds it to a name without extension
  request.initialFolder = bookFolder(ctx_.book().path());
  request.fileName = lastNewBookName_;
  request.promptOverwrite = true;
  const std::optional<QString> chosen = ctx_.dialogs().saveFile(this, request);
  if (!chosen) return;
  // Remembered before the book is made, so the name is offered again after a failed attempt as
  // well.
  lastNewBookName_ = QFileInfo(*chosen).fileName();

  // The template opens with the maintenance word. Only choosing a book
  // registers it, and the current book may have failed to open.
  ctx_.session().AddPassword(ctx_.settings().wordHash());
  // A book that cannot be made leaves the current book current, so that new
  // questions never go into it by mistake.
  const bool made = guarded(ctx_.dialogs(), this, [&] {
    NewBookFile::make(ctx_.exeFolder(), *chosen, ctx_.session(), ctx_.settings().filePath());
    SelectBook(ctx_, this, *chosen);
  });
  if (made) showCurrentBook();
}

void TFormM::showPublishAvailability() {
  // Tells only whether a teacher connection is set, not whether the server answers; a server that
  // cannot be reached shows up as an error when a button is used.
  const bool server = !TeacherServer::connectionOf(ctx_.settings()).isEmpty();
  const QString noServer = QStringLiteral(
      "教室のサーバーが設定されていません (korubera.ini の [Server] TeacherConnection)");
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->ButtonPublish, ui_->CheckTest,
                                                          ui_->ButtonCloseTest, ui_->ButtonLive}) {
    control->setEnabled(server);
    // The tooltip explains why the control is disabled. The empty string removes it again once a
    // connection has been set.
    control->setToolTip(server ? QString() : noServer);
  }
}
