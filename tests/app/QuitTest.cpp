/*
 * Closes the main window by several routes and checks what is asked, what is saved and whether the
 * window stays. Answers are queued in `dialogs` before the close is requested, in the order the
 * boxes will come up, and the recorded messages are then checked by position. A "no" must leave
 * the settings file as it was, a "yes" must store the book's path and hide the window, and a save
 * that fails must lead to a second question. The record grows until clear() is called, so counts
 * and indexes refer to the last clear.
 */
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>

#include "BookPath.h"
#include "MainWindowFixture.h"
#include "Settings.h"

namespace {

// The ways a user asks the main window to close.
struct QuitWay {
  const char* name;
  std::function<void(TFormMenu&)> ask;
};

// One way goes through the button, one through the platform window, one through the widget itself.
// windowHandle() is null until the native window exists, so the form must have been shown before
// these are used.
const QuitWay kQuitWays[] = {
    {"ButtonEnd",
     [](TFormMenu& form) {
       QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ButtonEnd")), Qt::LeftButton);
     }},
    {"close box", [](TFormMenu& form) { form.windowHandle()->close(); }},
    {"close request", [](TFormMenu& form) { form.close(); }},
};

}  // namespace

TEST_F(MainWindowTest, QuitAnsweredNoKeepsRunningAndWritesNothing) {
  folder.addBook(DataFiles::kSampleBook, sampleQuestions(1));
  startAndShow();
  // Taken after start-up, so that anything start-up itself writes is not blamed on the quit.
  const QByteArray before = settingsBytes();
  // An unreadable or missing file might also give equal results before and after; content here
  // makes the comparison mean something.
  ASSERT_FALSE(before.isEmpty());

  // One window serves all the ways, since each "no" leaves it open for the next.
  for (const QuitWay& way : kQuitWays) {
    SCOPED_TRACE(way.name);
    dialogs.clear();
    dialogs.answerMessage(BoxButton::No);
    way.ask(*form);
    ASSERT_EQ(dialogs.messages().size(), 1);
    expectQuitQuestion(dialogs.messages().front());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(settingsBytes(), before);
  }
}

TEST_F(MainWindowTest, QuitAnsweredYesSavesTheBookAndCloses) {
  const QString book = folder.addBook(QStringLiteral("books/Book.kqb"), sampleQuestions(1));
  for (const QuitWay& way : kQuitWays) {
    SCOPED_TRACE(way.name);
    // Wipes the path saved by the round before; otherwise the last check could pass on that old
    // value. A new window is then started, as the "yes" of the round before closed the last one.
    Settings(folder.settingsFile()).setBookPath(QString());
    dialogs.clear();
    startAndShow();
    pick(book);
    // Drops what start-up and picking the book recorded, so that the one message counted below is
    // the quit question.
    dialogs.clear();

    dialogs.answerMessage(BoxButton::Yes);
    way.ask(*form);
    ASSERT_EQ(dialogs.messages().size(), 1);
    expectQuitQuestion(dialogs.messages().front());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(savedBookPath(), book);
  }
}

// The question after a failed save: "いいえ(&N)" is the default and Esc, so
// that a hasty Enter keeps the window and the current book.
void expectQuitWithoutSavingQuestion(const MessageRequest& box) {
  EXPECT_EQ(box.caption, QStringLiteral("確認"));
  EXPECT_EQ(box.text, QStringLiteral("現在の問題集を保存せずに終わりますか？"));
  EXPECT_EQ(box.icon, BoxIcon::Question);
  // The order of the buttons counts here. The extra parentheses keep the comma in the braces from
  // splitting the macro's arguments.
  EXPECT_EQ((box.buttons), (QList<BoxButton>{BoxButton::Yes, BoxButton::No}));
  EXPECT_EQ(box.defaultButton, BoxButton::No);
  EXPECT_EQ(box.escapeButton, BoxButton::No);
  EXPECT_FALSE(box.beep);
}

// When the settings file cannot be written, the exception box says so and the
// user chooses: "いいえ(&N)" keeps the window open (the next close asks
// again), "はい(&Y)" quits and writes nothing.
TEST_F(MainWindowTest, UnwritableSettingsFileAsksWhetherToQuitWithoutSaving) {
  // Both obstacles are in the file system's structure, so they stop the write even for a
  // privileged user, whom read-only permissions would not hold back.
  const struct {
    const char* what;
    QString settingsPath;
    std::function<void(const QString&)> block;
  } cases[] = {
      {"a folder stands at the settings path", folder.path(QStringLiteral("blocked/korubera.ini")),
       [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
      {"its folder is a regular file", folder.path(QStringLiteral("plain/korubera.ini")),
       [](const QString& path) {
         // Opening for writing creates "plain" as an empty file, so "plain/korubera.ini" has no
         // folder to be in. Its size of 0 is checked again at the end.
         QFile parent(QFileInfo(path).path());
         ASSERT_TRUE(parent.open(QIODevice::WriteOnly));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.block(c.settingsPath);
    settingsFile = c.settingsPath;
    dialogs.clear();
    startAndShow();
    // `first` is the index of the quit question; the exception box and the second question follow
    // it. Over the three closes the messages take indexes 0 to 2, then 3, then 4 to 6, so the last
    // call, with 4, expects a total of 7.
    const auto expectFailedSave = [&](qsizetype first) {
      ASSERT_EQ(dialogs.messages().size(), first + 3);
      expectQuitQuestion(dialogs.messages()[first]);
      expectExceptionBox(dialogs.messages()[first + 1]);
      EXPECT_EQ(dialogs.messages()[first + 1].text,
                QStringLiteral("%1 に書き込めません.").arg(c.settingsPath));
      expectQuitWithoutSavingQuestion(dialogs.messages()[first + 2]);
    };

    // Queued in the order of the boxes: quit, the failed save, quit without saving.
    dialogs.answerMessage(BoxButton::Yes);
    dialogs.answerMessage(BoxButton::Ok);  // the exception box
    dialogs.answerMessage(BoxButton::No);
    EXPECT_FALSE(form->close());
    expectFailedSave(0);
    EXPECT_TRUE(form->isVisible());

    // Asked again; "いいえ(&N)" this time, and nothing more happens.
    dialogs.answerMessage(BoxButton::No);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs.messages().size(), 4);
    expectQuitQuestion(dialogs.messages()[3]);
    EXPECT_TRUE(form->isVisible());

    // Quitting without saving ends the program and writes nothing.
    dialogs.answerMessage(BoxButton::Yes);
    dialogs.answerMessage(BoxButton::Ok);
    dialogs.answerMessage(BoxButton::Yes);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonEnd")), Qt::LeftButton);
    expectFailedSave(4);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.scriptUsedUp());
  }
  // The obstacles must have survived both rounds unchanged: the folder is still a folder with
  // nothing put inside it, and the plain file is still empty.
  EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("blocked/korubera.ini"))).isDir());
  EXPECT_TRUE(QDir(folder.path(QStringLiteral("blocked/korubera.ini"))).isEmpty());
  EXPECT_EQ(QFileInfo(folder.path(QStringLiteral("plain"))).size(), 0);
}
