#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class AppContext;
class QMenu;
class QSessionManager;

namespace Ui {
class TFormMenu;
}

// The main window: shows the current book, lets the user choose another one,
// starts a quiz through the action attached by the program entry, and asks
// before the program ends, saving the current book in the settings file.
// Having no menu bar, it offers "バージョン情報" from its context menu (right
// click, the Menu key or Shift+F10) and on F1.
class TFormMenu : public QWidget {
  Q_OBJECT

 public:
  explicit TFormMenu(AppContext& ctx, QWidget* parent = nullptr);
  ~TFormMenu() override;

  // Start-up checks: the three shared tables must be in the data folder;
  // when one is missing its error box is shown and false returned (the
  // program then ends without showing a window). Otherwise restores the
  // current book from the settings file and returns true, also when the
  // store failed to open it.
  bool startUp();

  // What "開始" does (the login).
  void setStartAction(std::function<void()> action);
  // What "問題集の選択" does instead of the file dialog (choosing among the
  // books published on a classroom server). Set before startUp(): the book
  // of the settings file is then not restored, and closing the program does
  // not overwrite it with a published book.
  void setBookChooser(std::function<void()> choose);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ButtonSelectClick();
  void ButtonStartClick();
  void ButtonEndClick();
  // Asks whether to quit and, on "はい(&Y)", saves the current book; when it
  // cannot be saved, asks whether to quit without saving it. True when the
  // program may end.
  bool FormCloseQuery();
  void commitDataRequest(QSessionManager& manager);
  void showCurrentBook();
  // Pops up the context menu at `globalPos`, unless it is up already (a
  // platform may send a context menu event for the Menu key as well).
  void showContextMenu(const QPoint& globalPos);
  QPoint keyboardMenuPosition() const;
  void showAbout();

  AppContext& ctx_;
  std::unique_ptr<Ui::TFormMenu> ui_;
  std::function<void()> startAction_;
  std::function<void()> bookChooser_;
  QMenu* contextMenu_;
  QString lastPickedName_;  // filled into the open dialog next time
  bool centred_ = false;
  bool quitConfirmed_ = false;  // the session end was agreed to already
};
