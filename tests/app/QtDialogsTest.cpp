/*
 * Puts up real Qt windows and drives them from inside, because each box or dialog call blocks in
 * its own event loop until the window is gone. A callback is handed to ModalDriver::whenShown
 * first; only then is the call made, and the callback checks the window and dismisses it. What the
 * user did there comes back as the call's return value, which is compared afterwards. The filter
 * test at the end needs no window and calls the conversion directly.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "Boxes.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "QtDialogs.h"

namespace {

QStringList buttonTexts(QMessageBox* box) {
  QStringList texts;
  for (QAbstractButton* button : box->buttons()) texts.append(button->text());
  // Sorted, so that comparisons don't depend on the order of buttons(). "い" (U+3044) comes before
  // "は" (U+306F), which is why the question box is expected to give {no, yes}.
  texts.sort();
  return texts;
}

// Compares the whole text, mnemonic included: "はい(&Y)" matches, "はい" doesn't. Null when no button
// has the text.
QAbstractButton* buttonWithText(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons())
    if (button->text() == text) return button;
  return nullptr;
}

// Measures the window with its frame against the screen area left free by task bars. The two
// differences are added, so being off by (1, 1) gives 2 and passes, while (2, 1) gives 3 and
// fails; the slack absorbs the rounding of centres to whole pixels.
void expectCentredOnScreen(QWidget* window) {
  const QPoint screenCentre = window->screen()->availableGeometry().center();
  const QPoint offset = window->frameGeometry().center() - screenCentre;
  EXPECT_LE(offset.manhattanLength(), 2) << "box is not centred on the screen";
}

class QtDialogsTest : public ::testing::Test {
 protected:
  // Runs after a failed test too, so that a box left open by an early return doesn't stay up into
  // the next test.
  void TearDown() override { ModalDriver::closeAll(); }
  QtDialogs dialogs;
};

}  // namespace

// The question box for real: its look, "はい(&Y)" as the default and every way
// of dismissing it without "はい(&Y)" answering "いいえ(&N)".
TEST_F(QtDialogsTest, QuestionBoxAnswers) {
  const QString yes = QStringLiteral("はい(&Y)");
  const QString no = QStringLiteral("いいえ(&N)");
  // The click rows capture `yes` and `no` by reference, so both strings must be declared before
  // the table and outlive it.
  const struct {
    const char* how;
    std::function<void(QMessageBox*)> answer;
    bool expected;
  } cases[] = {
      {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
      {"close box", [](QMessageBox* box) { box->close(); }, false},
      {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
      {"click yes", [&](QMessageBox* box) { buttonWithText(box, yes)->click(); }, true},
      {"click no", [&](QMessageBox* box) { buttonWithText(box, no)->click(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Set inside the callback and checked after the call. Without it, a box that never came up
    // would skip every check on its look, and the rows expecting false could still pass.
    bool seen = false;
    ModalDriver::whenShown(QString(), [&](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      // A failed ASSERT here leaves only the callback, not the test; `seen` then stays false and
      // the test reports that as well.
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), QStringLiteral("確認"));
      EXPECT_EQ(box->text(), QStringLiteral("コルベラを終わりますか？"));
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      EXPECT_EQ(buttonTexts(box), (QStringList{no, yes}));
      ASSERT_NE(box->defaultButton(), nullptr);
      EXPECT_EQ(box->defaultButton()->text(), yes);
      ASSERT_NE(box->escapeButton(), nullptr);
      EXPECT_EQ(box->escapeButton()->text(), no);
      expectCentredOnScreen(box);
      // Comes last because it dismisses the box: all that is read from the box has to be read
      // before.
      c.answer(box);
    });
    EXPECT_EQ(Boxes::question(dialogs, nullptr, QStringLiteral("コルベラを終わりますか？")),
              c.expected);
    EXPECT_TRUE(seen);
  }
}

// The one-button boxes: caption, the critical icon for both the error and
// the stop icon, one "OK", the text shown as plain text.
TEST_F(QtDialogsTest, ErrorAndExceptionBoxesLook) {
  // Holds both a tag and a bare "&". text() gives back the same string whether or not Qt would
  // render it as markup, so the check of textFormat() is the one that shows the tag stays visible.
  const QString text = QStringLiteral("<b>x</b> & 問題集");
  const struct {
    // The exception row expects one character more than it passes in: the box ends the text with a
    // ".", while the error box shows it unchanged.
    const char* which;
    std::function<void()> show;
    QString caption;
    QString shownText;
  } cases[] = {
      {"error", [&] { Boxes::error(dialogs, nullptr, text); }, QStringLiteral("エラー"), text},
      {"exception", [&] { Boxes::exception(dialogs, nullptr, text); }, QStringLiteral("コルベラ"),
       text + QLatin1Char('.')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.which);
    bool seen = false;
    ModalDriver::whenShown(QString(), [&](QWidget* window) {
      auto* box = qobject_cast<QMessageBox*>(window);
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), c.caption);
      EXPECT_EQ(box->text(), c.shownText);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      EXPECT_EQ(buttonTexts(box), QStringList{QStringLiteral("OK")});
      // Works as an answer because a message box with a single button treats that button as its
      // escape button.
      box->close();
    });
    c.show();
    EXPECT_TRUE(seen);
  }
}

// The input box keeps its text within the byte capacity and refuses
// characters that code page 932 cannot hold.
TEST_F(QtDialogsTest, InputBoxLimitsTheText) {
  InputRequest request;
  request.caption = QStringLiteral("ログイン");
  request.prompt = QStringLiteral("名前を入力してください");
  // In code page 932 the letters take one byte and the kana two. Of "ab한あいう", "ab" makes 2, "한" is
  // refused, "あ" makes 4, "い" makes 6, and "う" would make 8 and is refused, leaving "abあい". That
  // is only four characters, so a limit counted in characters would have let "う" in.
  request.maxBytes = 6;

  QString typed;
  ModalDriver::whenShown(QStringLiteral("InputBox"), [&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), request.caption);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("InputPrompt"))->text(), request.prompt);
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("InputEdit"));
    ASSERT_NE(edit, nullptr);
    // Typed key by key, as a keyboard with an input method delivers them.
    for (QChar ch : QStringLiteral("ab한あいう"))
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // Read before OK is clicked, so that the edit itself is shown to refuse the characters;
    // checking only the returned text would also pass if the box trimmed it on closing.
    typed = edit->text();
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("InputOk"))->text(),
              QStringLiteral("OK"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("InputCancel"))->text(),
              QStringLiteral("キャンセル"));
    expectCentredOnScreen(window);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("InputOk")), Qt::LeftButton);
  });
  EXPECT_EQ(dialogs.input(nullptr, request), QStringLiteral("abあい"));
  EXPECT_EQ(typed, QStringLiteral("abあい"));

  ModalDriver::whenShown(QStringLiteral("InputBox"),
                         [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
  // Esc gives no value at all, which a caller can tell apart from OK pressed on an empty edit.
  EXPECT_EQ(dialogs.input(nullptr, request), std::nullopt);
}

// The open dialog takes a typed name of a file that does not exist and adds
// the default extension to it.
TEST_F(QtDialogsTest, OpenDialogAcceptsATypedNewName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  FileRequest request;
  request.filter = QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb|すべてのﾌｧｲﾙ(*.*)|*.*");
  // Given without its dot: the typed "新しい問題集" has no extension and comes back as "新しい問題集.kqb".
  request.defaultSuffix = QStringLiteral("kqb");
  request.initialFolder = dir.path();
  request.fileName = QStringLiteral("前回.kqb");

  ModalDriver::whenShown(QStringLiteral("OpenDialog"), [&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    ASSERT_NE(dialog, nullptr);
    // The child widgets looked up below by name, "fileNameEdit" and "buttonBox", belong to Qt's
    // own dialog; a native one would not offer them.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // AnyFile is what lets an open dialog accept a name with no file behind it; ExistingFile would
    // keep the dialog open.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)"),
                                                  QStringLiteral("すべてのﾌｧｲﾙ(*)")}));
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)"));
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("前回.kqb"));
    name->setText(QStringLiteral("新しい問題集"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
  });
  EXPECT_EQ(dialogs.openFile(nullptr, request),
            QDir(dir.path()).filePath(QStringLiteral("新しい問題集.kqb")));
}

// Each pair is a description and its patterns, joined by "|". A bracketed part of the description
// is dropped along with the space before it, and the real patterns take its place: "古い説明
// (*.txt)|*.csv" gives "古い説明(*.csv)". Semicolons become spaces, as Qt expects, and "*.*" becomes
// "*", since in Qt's wildcards the dot would have to be there.
TEST(QtDialogsFilter, TurnsPairsIntoQtNameFilters) {
  const struct {
    QString filter;
    QStringList expected;
  } cases[] = {
      {QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb|すべてのﾌｧｲﾙ(*.*)|*.*"),
       {QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)"), QStringLiteral("すべてのﾌｧｲﾙ(*)")}},
      {QStringLiteral("表|*.db;*.kqb"), {QStringLiteral("表(*.db *.kqb)")}},
      {QStringLiteral("古い説明 (*.txt)|*.csv"), {QStringLiteral("古い説明(*.csv)")}},
      {QString(), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QtDialogs::nameFilters(c.filter), c.expected) << c.filter.toStdString();
}
