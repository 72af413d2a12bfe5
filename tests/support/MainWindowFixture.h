#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <ostream>

#include "AppContext.h"
#include "Dialogs.h"
#include "FormMenu.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"

class QLineEdit;
class QPushButton;

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

// The main window on a fresh data folder, with scripted platform dialogs.
class MainWindowTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Makes the program's state on the folder, creates the main window and
  // runs its start-up checks; returns what startUp returned.
  bool start();
  // start() must succeed; then the window is shown.
  void startAndShow();
  // A new program run on the same folder and settings file.
  void restart();

  QLineEdit* editBook() const;
  QPushButton* button(const char* name) const;
  bool startEnabled() const;
  QString shownBook() const;

  // Clicks "問題集の選択" with `answer` scripted for the open dialog.
  void pick(const std::optional<QString>& answer);
  // Picks `path` and expects it to be accepted (no box, start enabled).
  void pickAccepted(const QString& path);

  // The settings file as it stands on disk (empty when missing).
  QByteArray settingsBytes() const;
  // [Book] Path as written, or nothing when the key is missing.
  std::optional<QString> savedBookPath() const;

  QString settingsFile;  // may be pointed elsewhere before start()
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<TFormMenu> form;
};

// Checks of the program's boxes as the scripted dialogs recorded them.
void expectErrorBox(const MessageRequest& box, const QString& text);
void expectExceptionBox(const MessageRequest& box);
void expectQuitQuestion(const MessageRequest& box);

inline const QString kPleaseSelect = QStringLiteral("問題集を選択してください。");
