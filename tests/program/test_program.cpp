// The whole program as main() runs it: the main window's start button leads
// through the login to the quiz or, with the maintenance word, to the
// maintenance window and on to its windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModalDriver.h"
#include "Program.h"
#include "ProgramFixture.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"

namespace {

class ProgramTest : public ProgramFixture {
 protected:
  QPushButton* button(const char* name) {
    return program->formMenu.findChild<QPushButton*>(QString::fromLatin1(name));
  }

  // Clicks the start button with `typed` as the answer at the name prompt
  // and returns the object name of the modal window that opened (closing it
  // again), or an empty string when none opened.
  QString windowOpenedBy(const QString& typed) {
    dialogs.answerInput(typed);
    QString opened;
    ModalDriver::whenShown(
        QString(),
        [&](QWidget* window) {
          opened = window->objectName();
          window->close();
        },
        1500);
    QTest::mouseClick(button("ButtonStart"), Qt::LeftButton);
    return opened;
  }
};

TEST_F(ProgramTest, StartsOnTheSampleBookWithTheStartButtonEnabled) {
  EXPECT_TRUE(program->formMenu.isVisible());
  EXPECT_EQ(program->formMenu.findChild<QLineEdit*>("EditBook")->text(),
            QStringLiteral("サンプル問題集"));
  EXPECT_TRUE(button("ButtonStart")->isEnabled());
}

TEST_F(ProgramTest, TheMaintenanceWordOpensTheMaintenanceWindowAndNamesDoNot) {
  EXPECT_EQ(windowOpenedBy(TestDataFolder::word()), QStringLiteral("FormM"));
  // Near misses open nothing and are not stored as names; names start a quiz.
  for (const QString& nearMiss : {TestDataFolder::word().toUpper(), TestDataFolder::word() + ' ',
                                  ' ' + TestDataFolder::word()}) {
    SCOPED_TRACE(nearMiss.toStdString());
    dialogs.clear();
    dialogs.answerInput(nearMiss);
    QTest::mouseClick(button("ButtonStart"), Qt::LeftButton);
    EXPECT_EQ(dialogs.messages().size(), 1);
  }
  EXPECT_EQ(windowOpenedBy(QStringLiteral("山田")), QStringLiteral("FormQ"));
  EXPECT_EQ(folder.rowCount(QStringLiteral("Kuser.DB")), 1);
}

TEST_F(ProgramTest, MaintenanceWindowOpensTheEditorOnTheCurrentBook) {
  dialogs.answerInput(TestDataFolder::word());
  QString editorCaption;
  ModalDriver::whenShown(QStringLiteral("FormM"), [&](QWidget* formM) {
    ModalDriver::whenShown(QStringLiteral("FormEdit"), [&](QWidget* editor) {
      editorCaption = editor->windowTitle();
      editor->close();
      formM->close();
    });
    formM->findChild<QPushButton*>(QStringLiteral("ButtonEdit"))->click();
  });
  QTest::mouseClick(button("ButtonStart"), Qt::LeftButton);
  EXPECT_EQ(editorCaption, QStringLiteral("編集:サンプル問題集"));
}

}  // namespace
