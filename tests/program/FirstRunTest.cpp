// The program's first start without a terminal: with no data folder, or with
// its settings lost, the program's own window asks for the maintenance word
// and makes what is needed before the main window shows; cancelling ends the
// program having made nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "../maintenance/TypeText.h"
#include "BookPath.h"
#include "MaintenanceWord.h"
#include "ModalDriver.h"
#include "Program.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TestDataFolder.h"

namespace {

// The window's controls, found by name.
struct WordWindow {
  QWidget* window;
  QLineEdit* word() const { return window->findChild<QLineEdit*>(QStringLiteral("EditWord")); }
  QLineEdit* again() const {
    return window->findChild<QLineEdit*>(QStringLiteral("EditWordAgain"));
  }
  QPushButton* ok() const { return window->findChild<QPushButton*>(QStringLiteral("ButtonOk")); }
  QString intro() const { return window->findChild<QLabel*>(QStringLiteral("LabelIntro"))->text(); }
  QString folder() const {
    return window->findChild<QLabel*>(QStringLiteral("LabelFolder"))->text();
  }

  void type(const QString& first, const QString& second = {}) const {
    word()->clear();
    typeText(word(), first);
    if (again()->isVisible()) {
      again()->clear();
      typeText(again(), second);
    }
    QTest::mouseClick(ok(), Qt::LeftButton);
  }
};

class FirstStart : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.isValid()); }
  void TearDown() override {
    ModalDriver::closeAll();
    if (program) program->formMenu.hide();
  }

  // Starts the program on `folder` with `script` acting in the window that
  // asks for the word; the window must show.
  bool start(const QString& folder, const std::function<void(const WordWindow&)>& script) {
    bool shown = false;
    ModalDriver::whenShown(QStringLiteral("DataFolderDialog"), [&](QWidget* window) {
      shown = true;
      script(WordWindow{window});
    });
    program.emplace(folder, dataFolderSettingsFile(folder), dialogs);
    const bool started = program->start();
    EXPECT_TRUE(shown);
    return started;
  }

  QString shownBook() const {
    return program->formMenu.findChild<QLineEdit*>(QStringLiteral("EditBook"))->text();
  }
  bool startEnabled() const {
    return program->formMenu.findChild<QPushButton*>(QStringLiteral("ButtonStart"))->isEnabled();
  }

  QTemporaryDir root;
  ScriptedDialogs dialogs;
  std::optional<Program> program;
};

TEST_F(FirstStart, MakesTheDataFolderWithANewWordAndShowsTheSampleBook) {
  const QString folder = root.filePath(QStringLiteral("share/korubera"));
  const QString word = QStringLiteral("先生の合言葉");
  ASSERT_TRUE(start(folder, [&](const WordWindow& w) {
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("データフォルダの準備"));
    EXPECT_TRUE(w.intro().startsWith(QStringLiteral("データフォルダがまだありません。")));
    EXPECT_EQ(w.folder(), QDir::toNativeSeparators(folder));
    EXPECT_EQ(w.word()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.again()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(w.again()->isVisible());
    EXPECT_EQ(w.ok()->text(), QStringLiteral("作成"));
    w.type(word, word);
  }));
  EXPECT_TRUE(dialogs.asked().isEmpty());
  EXPECT_TRUE(program->formMenu.isVisible());
  EXPECT_EQ(shownBook(), QStringLiteral("サンプル問題集"));
  EXPECT_TRUE(startEnabled());
  Settings settings(dataFolderSettingsFile(folder));
  EXPECT_TRUE(MaintenanceWord::matches(word, settings.wordHash()));
  EXPECT_FALSE(settings.nearWordHash().isEmpty());
}

TEST_F(FirstStart, ARefusedWordIsToldAndAskedAgain) {
  const QString folder = root.filePath(QStringLiteral("data"));
  ASSERT_TRUE(start(folder, [&](const WordWindow& w) {
    w.type(QStringLiteral("abc"), QStringLiteral("abd"));
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("合言葉が一致しません。")});
    EXPECT_TRUE(dialogs.messages().front().beep);
    EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Error);
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_TRUE(w.word()->text().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    w.type(QStringLiteral("abc"), QStringLiteral("abc"));
  }));
  EXPECT_TRUE(program->formMenu.isVisible());
  EXPECT_TRUE(MaintenanceWord::matches(QStringLiteral("abc"),
                                       Settings(dataFolderSettingsFile(folder)).wordHash()));
}

TEST_F(FirstStart, CancellingEndsTheProgramHavingMadeNothing) {
  const QString folder = root.filePath(QStringLiteral("share/korubera"));
  EXPECT_FALSE(start(folder, [](const WordWindow& w) {
    QTest::keyClicks(w.word(), QStringLiteral("abc"));
    QTest::keyClick(w.window, Qt::Key_Escape);
  }));
  EXPECT_FALSE(program->formMenu.isVisible());
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(dialogs.asked().isEmpty());
}

// The settings file is gone: every book would refuse to open without the
// word; the window asks for the word the tables were made with.
TEST_F(FirstStart, LostSettingsAskForTheTablesWordOnce) {
  TestDataFolder data;
  data.addBook(DataFiles::kSampleBook, sampleQuestions(2));
  const QString folder = QDir::cleanPath(data.exeFolder());
  ASSERT_TRUE(QFile::remove(dataFolderSettingsFile(folder)));

  ASSERT_TRUE(start(folder, [&](const WordWindow& w) {
    EXPECT_FALSE(w.again()->isVisible());
    EXPECT_EQ(w.ok()->text(), QStringLiteral("OK"));
    w.type(QStringLiteral("not the word"));
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("合言葉が違います。")});
    EXPECT_TRUE(w.window->isVisible());
    w.type(TestDataFolder::word());
  }));
  EXPECT_EQ(shownBook(), QStringLiteral("サンプル問題集"));
  EXPECT_TRUE(startEnabled());
  EXPECT_EQ(Settings(dataFolderSettingsFile(folder)).wordHash(), TestDataFolder::wordHash());
}

// Only some of the shared tables missing: the start-up's message as before,
// and no offer to make anything.
TEST_F(FirstStart, APartlyMissingFolderIsToldAsBefore) {
  TestDataFolder data;
  ASSERT_TRUE(QFile::remove(data.path(DataFiles::kUser)));
  program.emplace(data.exeFolder(), data.settingsFile(), dialogs);
  EXPECT_FALSE(program->start());
  EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("Kuser.DB が見つかりません。")});
}

}  // namespace
