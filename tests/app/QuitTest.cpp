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
  const QByteArray before = settingsBytes();
  ASSERT_FALSE(before.isEmpty());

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
    Settings(folder.settingsFile()).setBookPath(QString());
    dialogs.clear();
    startAndShow();
    pick(book);
    dialogs.clear();

    dialogs.answerMessage(BoxButton::Yes);
    way.ask(*form);
    ASSERT_EQ(dialogs.messages().size(), 1);
    expectQuitQuestion(dialogs.messages().front());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(savedBookPath(), book);
  }
}

// When the settings file cannot be written the window stays open and the
// next request to close asks again.
TEST_F(MainWindowTest, UnwritableSettingsFileKeepsTheWindowOpen) {
  const struct {
    const char* what;
    QString settingsPath;
    std::function<void(const QString&)> block;
  } cases[] = {
      {"a folder stands at the settings path", folder.path(QStringLiteral("blocked/korubera.ini")),
       [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
      {"its folder is a regular file", folder.path(QStringLiteral("plain/korubera.ini")),
       [](const QString& path) {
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

    dialogs.answerMessage(BoxButton::Yes);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs.messages().size(), 2);
    expectQuitQuestion(dialogs.messages()[0]);
    expectExceptionBox(dialogs.messages()[1]);
    EXPECT_EQ(dialogs.messages()[1].text,
              QStringLiteral("%1 に書き込めません.").arg(c.settingsPath));
    EXPECT_TRUE(form->isVisible());

    // Asked again; "いいえ(&N)" this time, and nothing more happens.
    dialogs.answerMessage(BoxButton::No);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs.messages().size(), 3);
    expectQuitQuestion(dialogs.messages()[2]);
    EXPECT_TRUE(form->isVisible());
  }
}
