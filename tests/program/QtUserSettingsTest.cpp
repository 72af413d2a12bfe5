// The program remembers only what its settings file holds: Qt's own file
// dialog, which keeps its history, last folder and view in the user's
// QtProject.conf for every Qt program, leaves nothing there.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ModalDriver.h"
#include "Program.h"
#include "QtDialogs.h"
#include "TestDataFolder.h"

namespace {

TEST(QtUserSettings, TheFileDialogLeavesNoHistoryInTheUsersConfiguration) {
  // CTest sets the user's configuration folder for this program alone; run
  // by hand, the test makes one before Qt looks for it.
  QTemporaryDir ownConfig;
  if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
    qputenv("XDG_CONFIG_HOME", ownConfig.path().toUtf8());
  const QString qtProject = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/QtProject.conf"_qs;
  QFile::remove(qtProject);

  TestDataFolder folder;
  const QString sample = folder.addBook(u"サンプル問題集.kqb"_qs, sampleQuestions(1));
  const QString other = folder.addBook(u"other/問題集.kqb"_qs, sampleQuestions(1));
  QtDialogs dialogs;
  {
    Program program(folder.exeFolder(), folder.settingsFile(), dialogs);
    ASSERT_TRUE(program.start());
    // The real open dialog of "問題集の選択", through the folder of another book.
    ModalDriver::whenShown(u"OpenDialog"_qs, [&](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      ASSERT_NE(dialog, nullptr);
      dialog->setDirectory(QFileInfo(other).absolutePath());
      dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs)->setText(QFileInfo(other).fileName());
      auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_qs);
      QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    });
    QTest::mouseClick(program.formMenu.findChild<QPushButton*>(u"ButtonSelect"_qs), Qt::LeftButton);
    EXPECT_EQ(program.formMenu.findChild<QLineEdit*>(u"EditBook"_qs)->text(), u"問題集"_qs);
    program.formMenu.hide();
  }
  EXPECT_FALSE(QFileInfo::exists(qtProject));
  Q_UNUSED(sample);
}

}  // namespace
