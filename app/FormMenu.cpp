#include "FormMenu.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QSessionManager>
#include <QShowEvent>
#include <utility>

#include "AppContext.h"
#include "BookPath.h"
#include "Boxes.h"
#include "Guarded.h"
#include "Look.h"
#include "ProgramInfo.h"
#include "SelectBook.h"
#include "TableFile.h"
#include "ui_FormMenu.h"

namespace {

const QString kBookFilter = QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb|すべてのﾌｧｲﾙ(*.*)|*.*");
const QString kBookSuffix = QStringLiteral("kqb");
const QString kQuitQuestion = QStringLiteral("コルベラを終わりますか？");
const QString kQuitWithoutSavingQuestion = QStringLiteral("現在の問題集を保存せずに終わりますか？");
const QString kAboutCaption = QStringLiteral("バージョン情報");

}  // namespace

// The icon lives in the app library's resources; a static library needs
// them pulled in by name, outside any namespace.
static void loadAppResources() { Q_INIT_RESOURCE(app); }

TFormMenu::TFormMenu(AppContext& ctx, QWidget* parent)
    : QWidget(parent),
      ctx_(ctx),
      ui_(std::make_unique<Ui::TFormMenu>()),
      contextMenu_(new QMenu(this)) {
  loadAppResources();
  ui_->setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(446, 202);
  setWindowIcon(QIcon(QStringLiteral(":/AppIcon.xpm")));

  Look::setFont(this, 12);
  Look::setFont(ui_->Label1, 15);
  Look::setFont(ui_->Label2, 16);
  // The version has one source, the build's.
  ui_->Label2->setText(
      QStringLiteral("%1    Ver%2").arg(ProgramInfo::kName, ProgramInfo::version()));
  ui_->Label3->setText(ProgramInfo::kCredit);

  contextMenu_->setObjectName(QStringLiteral("ContextMenu"));
  QAction* about = contextMenu_->addAction(kAboutCaption + QStringLiteral("(&A)..."));
  about->setObjectName(QStringLiteral("ActionAbout"));
  // Shown beside the entry; keyPressEvent answers it, whichever control has
  // the focus.
  about->setShortcut(QKeySequence(Qt::Key_F1));
  about->setShortcutContext(Qt::WidgetShortcut);
  connect(about, &QAction::triggered, this, &TFormMenu::showAbout);

  // What a screen reader says of each control.
  setAccessibleName(QStringLiteral("コルベラ"));
  setAccessibleDescription(QStringLiteral("問題集を選んで、クイズを始めます"));
  ui_->EditBook->setAccessibleName(ui_->Label1->text());
  ui_->EditBook->setAccessibleDescription(QStringLiteral("クイズに使う問題集の名前"));
  ui_->ButtonSelect->setAccessibleName(ui_->ButtonSelect->text());
  ui_->ButtonSelect->setAccessibleDescription(
      QStringLiteral("クイズに使う問題集のファイルを選びます"));
  ui_->ButtonStart->setAccessibleName(ui_->ButtonStart->text());
  ui_->ButtonStart->setAccessibleDescription(QStringLiteral("名前を入力して、クイズを始めます"));
  ui_->ButtonEnd->setAccessibleName(ui_->ButtonEnd->text());
  ui_->ButtonEnd->setAccessibleDescription(QStringLiteral("コルベラを終わります"));

  connect(ui_->ButtonSelect, &QPushButton::clicked, this, &TFormMenu::ButtonSelectClick);
  connect(ui_->ButtonStart, &QPushButton::clicked, this, &TFormMenu::ButtonStartClick);
  connect(ui_->ButtonEnd, &QPushButton::clicked, this, &TFormMenu::ButtonEndClick);
  connect(&ctx_.book(), &CurrentBook::shownChanged, this, &TFormMenu::showCurrentBook);
#ifndef QT_NO_SESSIONMANAGER
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &TFormMenu::commitDataRequest);
#endif
  showCurrentBook();
}

TFormMenu::~TFormMenu() = default;

bool TFormMenu::startUp() {
  // No window is up yet, so the boxes here have no parent.
  for (const QString& name : {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate}) {
    if (TableFile::resolve(ctx_.exeFolder(), name).isEmpty()) {
      Boxes::error(ctx_.dialogs(), nullptr, QStringLiteral("%1 が見つかりません。").arg(name));
      return false;
    }
  }
  if (bookChooser_) {
    ctx_.book().show(kPleaseSelectBook, false);
    return true;
  }
  const bool restored = guarded(ctx_.dialogs(), nullptr, [this] {
    SelectBook(ctx_, nullptr, ctx_.settings().bookPath(ctx_.exeFolder()));
  });
  // A book that failed to open at start-up leaves the book box empty, as
  // before any book was looked at; the start button stays disabled.
  if (!restored) ctx_.book().show(QString(), false);
  return true;
}

void TFormMenu::setStartAction(std::function<void()> action) { startAction_ = std::move(action); }

void TFormMenu::setBookChooser(std::function<void()> choose) { bookChooser_ = std::move(choose); }

void TFormMenu::showCurrentBook() {
  ui_->EditBook->setText(ctx_.book().shownText());
  ui_->ButtonStart->setEnabled(ctx_.book().startEnabled());
}

void TFormMenu::ButtonSelectClick() {
  if (bookChooser_) {
    guarded(ctx_.dialogs(), this, bookChooser_);
    return;
  }
  FileRequest request;
  request.filter = kBookFilter;
  request.defaultSuffix = kBookSuffix;
  const QString& current = ctx_.book().path();
  if (!current.isEmpty()) request.initialFolder = bookFolder(current);
  request.fileName = lastPickedName_;

  const std::optional<QString> picked = ctx_.dialogs().openFile(this, request);
  if (!picked) return;
  lastPickedName_ = QFileInfo(*picked).fileName();
  guarded(ctx_.dialogs(), this, [&] { SelectBook(ctx_, this, *picked); });
}

void TFormMenu::ButtonStartClick() {
  if (startAction_) guarded(ctx_.dialogs(), this, startAction_);
}

void TFormMenu::ButtonEndClick() { close(); }

bool TFormMenu::FormCloseQuery() {
  if (!Boxes::question(ctx_.dialogs(), this, kQuitQuestion)) return false;
  // A book published on the server has no file to remember.
  if (ctx_.book().published() ||
      guarded(ctx_.dialogs(), this, [this] { ctx_.settings().setBookPath(ctx_.book().path()); }))
    return true;
  // The failed write reached the exception box. On a medium that stays
  // unwritable only this way out is left; Enter and Esc keep the window.
  return Boxes::question(ctx_.dialogs(), this, kQuitWithoutSavingQuestion, BoxButton::No);
}

void TFormMenu::closeEvent(QCloseEvent* event) {
  if (std::exchange(quitConfirmed_, false) || FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

void TFormMenu::commitDataRequest(QSessionManager& manager) {
#ifndef QT_NO_SESSIONMANAGER
  // Without leave to ask, nothing is written and the session ends as the
  // system decides.
  if (quitConfirmed_ || !manager.allowsInteraction()) return;
  if (FormCloseQuery()) {
    quitConfirmed_ = true;  // the close that follows does not ask again
    manager.release();
  } else {
    manager.cancel();
  }
#else
  Q_UNUSED(manager);
#endif
}

void TFormMenu::contextMenuEvent(QContextMenuEvent* event) {
  showContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                              : keyboardMenuPosition());
}

QPoint TFormMenu::keyboardMenuPosition() const {
  // From the keyboard the menu opens by the control that has the focus, not
  // where the mouse happens to be.
  const QWidget* focused = focusWidget() ? focusWidget() : this;
  return focused->mapToGlobal(focused->rect().center());
}

void TFormMenu::keyPressEvent(QKeyEvent* event) {
  const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
  const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
  if (menuKey || shiftF10) {
    showContextMenu(keyboardMenuPosition());
  } else if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    showAbout();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void TFormMenu::showContextMenu(const QPoint& globalPos) {
  if (!contextMenu_->isVisible()) contextMenu_->popup(globalPos);
}

void TFormMenu::showAbout() {
  Boxes::notice(ctx_.dialogs(), this, kAboutCaption, ProgramInfo::aboutText());
}

void TFormMenu::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!centred_ && !event->spontaneous()) {
    centred_ = true;
    Look::centreOnScreen(this);
  }
}
