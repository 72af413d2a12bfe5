// "バージョン情報": the main window has no menu bar, so it offers the About
// box from its context menu (right click, the Menu key, Shift+F10) and on F1.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "MainWindowFixture.h"
#include "ProgramInfo.h"

namespace {

class AboutTest : public MainWindowTest {
 protected:
  void SetUp() override {
    folder.addBook(QStringLiteral("サンプル問題集.kqb"), sampleQuestions(1));
    startAndShow();
  }
  QMenu* menu() const { return form->findChild<QMenu*>(QStringLiteral("ContextMenu")); }

  // Chooses the About entry of the open context menu.
  void chooseAbout() {
    ASSERT_NE(menu(), nullptr);
    ASSERT_TRUE(menu()->isVisible());
    QAction* about = menu()->findChild<QAction*>(QStringLiteral("ActionAbout"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("バージョン情報(&A)..."));
    menu()->hide();
    about->trigger();
  }

  void expectAboutBox() {
    ASSERT_EQ(dialogs.messages().size(), 1);
    const MessageRequest box = dialogs.messages().front();
    EXPECT_EQ(box.caption, QStringLiteral("バージョン情報"));
    EXPECT_EQ(box.text, ProgramInfo::aboutText());
    EXPECT_EQ(box.buttons, QList<BoxButton>{BoxButton::Ok});
  }
};

TEST_F(AboutTest, RightClickOffersTheAboutBox) {
  const QPoint at(200, 150);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, form->mapToGlobal(at));
  QApplication::sendEvent(form.get(), &click);
  chooseAbout();
  expectAboutBox();
}

// From the keyboard, whichever button has the focus.
TEST_F(AboutTest, TheMenuKeyAndShiftF10OpenTheContextMenu) {
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
        std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    QTest::keyClick(button("ButtonEnd"), key, modifiers);
    ASSERT_TRUE(menu()->isVisible());
    menu()->hide();
  }
  // Other keys do not.
  QTest::keyClick(button("ButtonEnd"), Qt::Key_F10);
  EXPECT_FALSE(menu()->isVisible());
  EXPECT_TRUE(dialogs.asked().isEmpty());
}

TEST_F(AboutTest, F1ShowsTheAboutBox) {
  QTest::keyClick(button("ButtonStart"), Qt::Key_F1);
  expectAboutBox();
}

// Name, version, licence, and every library with the version it reports.
TEST_F(AboutTest, TheAboutBoxNamesTheVersionTheLicenceAndTheLibraries) {
  const QString text = ProgramInfo::aboutText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("コルベラ バージョン ") + ProgramInfo::version()));
  EXPECT_TRUE(text.contains(QStringLiteral("ライセンス: GPL-3.0-or-later")));
  QStringList names;
  static const QRegularExpression versionForm(QStringLiteral("^\\d+(\\.\\d+)+$"));
  for (const ProgramInfo::Library& library : ProgramInfo::libraries()) {
    names.append(library.name);
    EXPECT_TRUE(versionForm.match(library.version).hasMatch())
        << library.name.toStdString() << " " << library.version.toStdString();
    EXPECT_TRUE(text.contains(library.name + u' ' + library.version));
  }
  for (const char* name : {"Qt", "SQLite", "ICU", "libsodium", "libpq", "pxlib"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
  // The main window's label shows the same version.
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Label2"))->text(),
            QStringLiteral("コルベラ    Ver") + ProgramInfo::version());
}

}  // namespace
