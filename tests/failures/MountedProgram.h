#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "../store/QStringPrinter.h"
#include "AppContext.h"
#include "FormMenu.h"
#include "FormQ.h"
#include "FormRes.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"
#include "Tmpfs.h"

// What the program asks before it ends with a book's changes unsaved.
inline const QString kQuitWithoutSaving = QStringLiteral("現在の問題集を保存せずに終わりますか？");

// A file's bytes, or none when it cannot be read.
QByteArray bytesOf(const QString& path);

// The program on files that lie on a small tmpfs the test mounts, for the
// read-only and full-disk tests: the main window and the quiz windows wired
// as the program wires them, with scripted platform dialogs. Skips the test
// when mounting is not permitted; unmounts in TearDown.
class MountedProgram : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The mount, with a trailing separator, and a file on it.
  QString mountFolder() const;
  QString onMount(const QString& fileName) const;
  // Copies files of `source` (names relative to it) onto the mount.
  void copyToMount(const QStringList& fileNames);
  // Copies the data folder's tables and settings file onto the mount.
  void copyDataFolderToMount();

  // Starts the program on `exeFolder` with `settingsFile` and shows the main
  // window; the start-up checks must pass.
  void startProgram(const QString& exeFolder, const QString& settingsFile);
  // Clicks "開始", logs in as `name` and answers each of the book's
  // `questions` questions right. True when the quiz window then closed by
  // itself (its result stored).
  bool takeQuiz(const QString& name, int questions);

  QStringList messageTexts() const { return dialogs.messageTexts(); }

  TestDataFolder source;  // where the files are made before they are copied
  QTemporaryDir scratch;
  std::unique_ptr<Tmpfs> tmpfs;
  ScriptedDialogs dialogs;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<TFormMenu> form;
  std::unique_ptr<TFormRes> formRes;
  std::unique_ptr<TFormQ> formQ;
};

// Checks a box as the exception box: caption "コルベラ", stop icon, one "OK".
void expectExceptionBox(const MessageRequest& box, const QString& text);
