// The maintenance window: what it shows, new books from the template, and
// the windows its buttons open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "AppContext.h"
#include "BookDraw.h"
#include "BookPath.h"
#include "BookRows.h"
#include "DBEdit.h"
#include "FormEdit.h"
#include "FormM.h"
#include "ModalDriver.h"
#include "ScriptedDialogs.h"
#include "SelectBook.h"
#include "Settings.h"
#include "TableFile.h"
#include "TestDataFolder.h"
#include "TypeText.h"

namespace {

// A file that cannot be opened gives the same empty result as an empty file. Where the difference
// matters, tests check separately whether the file exists.
QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The context is built from the folder and the dialogs, so it must be declared after both. Closing
// all modal windows at the end keeps one left open by a failed test from blocking the next.
class FormMTest : public ::testing::Test {
 protected:
  TestDataFolder data;
  ScriptedDialogs dialogs;
  AppContext ctx{data.exeFolder(), data.settingsFile(), dialogs};
  QString oldBook;

  void SetUp() override {
    oldBook = data.addBook(QStringLiteral("books/古い問題集.kqb"), sampleQuestions(2));
    SelectBook(ctx, nullptr, oldBook);
    ASSERT_TRUE(ctx.book().startEnabled());
  }
  void TearDown() override { ModalDriver::closeAll(); }

  static QLineEdit* bookBox(QWidget* form) {
    return form->findChild<QLineEdit*>(QStringLiteral("EditBook"));
  }
  static void click(QWidget* form, const char* button) {
    auto* b = form->findChild<QPushButton*>(QLatin1String(button));
    // An ASSERT inside a helper leaves the helper and not the test. A missing button is reported
    // here and the test goes on without the click.
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void writeTemplateIndex(const QByteArray& bytes) {
    QFile index(data.path(QStringLiteral("TableDef.PX")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(bytes);
  }
  // Picks out the save dialogs from all that was asked, and returns the file name each of them was
  // preset with, in the order they appeared.
  QStringList saveRequestsFileNames() const {
    QStringList names;
    for (const auto& asked : dialogs.asked())
      if (asked.kind == ScriptedDialogs::Asked::SaveFile) names << asked.file.fileName;
    return names;
  }
};

}  // namespace

TEST_F(FormMTest, ShowsTheCurrentBookEachTimeItIsShown) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  EXPECT_EQ(form.objectName(), QStringLiteral("FormM"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("メンテナンス"));
  EXPECT_EQ(form.width(), 448);  // grown downwards for the buttons of books in and out
  form.show();
  EXPECT_EQ(bookBox(&form)->text(), QStringLiteral("古い問題集"));
  EXPECT_TRUE(bookBox(&form)->isReadOnly());
  EXPECT_EQ(bookBox(&form)->focusPolicy() & Qt::TabFocus, 0);
  // The form is hidden before the other book is selected, and the same object is shown again, so
  // the new name must be fetched on showing and not at construction.
  form.hide();

  const QString other = data.addBook(QStringLiteral("別の本.kqb"), sampleQuestions(1));
  SelectBook(ctx, nullptr, other);
  form.show();
  EXPECT_EQ(bookBox(&form)->text(), QStringLiteral("別の本"));

  // Tab goes through the buttons in their order.
  QStringList order;
  QWidget* w = form.findChild<QWidget*>(QStringLiteral("ButtonScore"));
  // Starts at ButtonScore and records four stops, passing over widgets without Tab focus.
  for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
    while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    order << w->objectName();
  }
  EXPECT_EQ(order, QStringList({"ButtonScore", "ButtonUser", "ButtonNew", "ButtonEdit"}));
}

// 出題数 and 出題順: shown for the current book, changed from the keyboard,
// stored in the book file at once, and an older book left untouched until
// they are changed.
TEST_F(FormMTest, DrawSettingsOfTheCurrentBookAreShownAndStoredAtOnce) {
  // The bytes are kept from before the form exists, so a write during construction or showing
  // would be noticed.
  const QByteArray before = contentsOf(oldBook);
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  auto* count = form.findChild<QSpinBox*>(QStringLiteral("SpinDrawCount"));
  auto* order = form.findChild<QComboBox*>(QStringLiteral("ComboDrawOrder"));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(order, nullptr);
  // A count of 0 is shown as the word for all, as the value 0 of an unchanged book further down
  // confirms.
  EXPECT_EQ(count->text(), QStringLiteral("すべて"));
  EXPECT_EQ(order->currentText(), QStringLiteral("問題集の順"));
  EXPECT_EQ(contentsOf(oldBook), before) << "showing the settings wrote to the book";

  // Tab reaches them after the buttons, in this order (the spin box's own
  // edit box is a part of it).
  QWidget* live = form.findChild<QWidget*>(QStringLiteral("ButtonLive"));
  QStringList after;
  // The spin box's inner edit can take focus too but has another parent. Comparing the parent with
  // the form keeps it out of the list.
  for (QWidget* w = live->nextInFocusChain(); after.size() < 2; w = w->nextInFocusChain())
    if (w->parentWidget() == &form && (w->focusPolicy() & Qt::TabFocus)) after << w->objectName();
  EXPECT_EQ(after, QStringList({"SpinDrawCount", "ComboDrawOrder"}));

  count->setFocus();
  // Three steps up take the count from 0 to 3. The setting is read back from the file without
  // leaving the box, which proves that it is stored at once.
  for (int i = 0; i < 3; ++i) QTest::keyClick(count, Qt::Key_Up);
  EXPECT_EQ(BookDraw::read(bookTablePath(oldBook), ctx.session()), (DrawSettings{3, false}));
  QTest::keyClick(order, Qt::Key_Down);
  EXPECT_EQ(BookDraw::read(bookTablePath(oldBook), ctx.session()), (DrawSettings{3, true}));
  EXPECT_TRUE(dialogs.asked().isEmpty());

  // Shown again as stored; another book shows its own.
  form.hide();
  // The second showing reads the values back from the book. The other book then shows its own
  // defaults, and reading the first one again at the end makes sure that 3 and shuffle were not
  // overwritten with them.
  form.show();
  EXPECT_EQ(count->value(), 3);
  EXPECT_EQ(order->currentText(), QStringLiteral("シャッフル"));
  form.hide();
  const QString other = data.addBook(QStringLiteral("別の本.kqb"), sampleQuestions(1));
  SelectBook(ctx, nullptr, other);
  form.show();
  EXPECT_EQ(count->value(), 0);
  EXPECT_EQ(order->currentIndex(), 0);
  EXPECT_TRUE(count->isEnabled());
  EXPECT_EQ(BookDraw::read(bookTablePath(oldBook), ctx.session()), (DrawSettings{3, true}));
}

TEST_F(FormMTest, NewBookWithoutExtensionGetsKqbAndThePxOfTheTemplate) {
  const struct {
    const char* what;
    bool templateHasIndex;
  } cases[] = {{"template with TableDef.PX", true}, {"template alone", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The index is removed first, because the case before may have left one in the template's
    // folder.
    QFile::remove(data.path(QStringLiteral("TableDef.PX")));
    if (c.templateHasIndex) writeTemplateIndex("index bytes");
    // The previous case made its new book current, so the old one is selected again as the common
    // starting point.
    SelectBook(ctx, nullptr, oldBook);
    dialogs.clear();
    // A new form for each case, because a form remembers the last chosen name and the dialog must
    // start empty here.
    TFormM form(ctx, nullptr, nullptr, nullptr);
    form.show();

    // The name is typed without an extension, and the counter keeps the cases apart. The book must
    // then appear at this name plus ".kqb", and its index at the same name plus ".PX".
    const QString typed = data.path(QStringLiteral("books/新しい本%1").arg(++n));
    dialogs.answerSaveFile(typed);
    click(&form, "ButtonNew");

    ASSERT_EQ(dialogs.asked().size(), 1);
    const FileRequest request = dialogs.asked().front().file;
    EXPECT_EQ(request.filter, QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("kqb"));
    EXPECT_TRUE(request.promptOverwrite);
    EXPECT_EQ(request.initialFolder, QFileInfo(oldBook).absolutePath());
    EXPECT_EQ(request.fileName, QString()) << "empty at the first use";

    const QString book = typed + QStringLiteral(".kqb");
    EXPECT_NE(contentsOf(book), contentsOf(data.path(QStringLiteral("TableDef.DB"))))
        << "a book of its own, not a byte copy sharing the template's protection";
    // The index belongs to the new book just when the template has one. The existence check is
    // needed as well, since a missing file reads as empty.
    EXPECT_EQ(QFile::exists(typed + QStringLiteral(".PX")), c.templateHasIndex);
    if (c.templateHasIndex) {
      EXPECT_EQ(contentsOf(typed + ".PX"), QByteArray("index bytes"));
    }
    EXPECT_EQ(ctx.book().path(), book);
    EXPECT_TRUE(ctx.book().startEnabled());
    EXPECT_EQ(ctx.book().shownText(), QStringLiteral("新しい本%1").arg(n));
    EXPECT_EQ(bookBox(&form)->text(), QStringLiteral("新しい本%1").arg(n));
    EXPECT_TRUE(bookRows(book).isEmpty()) << "a new book holds what the template holds";
    EXPECT_TRUE(dialogs.messages().isEmpty());
  }
}

TEST_F(FormMTest, SaveDialogRemembersTheLastChosenFileWithinTheRun) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  // An answer of nullopt stands for a cancelled dialog.
  dialogs.answerSaveFile(std::nullopt);
  click(&form, "ButtonNew");
  dialogs.answerSaveFile(data.path(QStringLiteral("books/一.kqb")));
  click(&form, "ButtonNew");
  dialogs.answerSaveFile(std::nullopt);
  click(&form, "ButtonNew");
  // The second dialog is still empty because a cancelled one leaves nothing to remember. The third
  // offers the file chosen in the second, by its name without the folder.
  EXPECT_EQ(saveRequestsFileNames(), QStringList({"", "", "一.kqb"}));
}

TEST_F(FormMTest, CancelledSaveDialogChangesNothing) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  // The folder's list is compared as a whole, so a file made under any name before the cancel
  // would be seen.
  const QStringList before = QDir(data.path("books")).entryList(QDir::Files);
  dialogs.answerSaveFile(std::nullopt);
  click(&form, "ButtonNew");
  EXPECT_EQ(QDir(data.path("books")).entryList(QDir::Files), before);
  EXPECT_EQ(ctx.book().path(), oldBook);
  EXPECT_EQ(bookBox(&form)->text(), QStringLiteral("古い問題集"));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(FormMTest, NewBookOverAnExistingOneReplacesItAndKeepsItsResults) {
  const QString existing = data.addBook(QStringLiteral("books/既存.kqb"), sampleQuestions(3));
  // Two results are recorded under the title of the book about to be replaced. They live in
  // Krecord.DB and not in the book, so both must outlast it.
  data.addResult(1, QStringLiteral("既存"), 66.7, QDateTime::currentDateTime());
  data.addResult(2, QStringLiteral("既存"), 100.0, QDateTime::currentDateTime());
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();

  dialogs.answerSaveFile(existing);
  click(&form, "ButtonNew");

  EXPECT_TRUE(bookRows(existing).isEmpty());
  EXPECT_EQ(data.rowCount(QStringLiteral("Krecord.DB")), 2);
  EXPECT_EQ(ctx.book().path(), existing);
  EXPECT_EQ(bookBox(&form)->text(), QStringLiteral("既存"));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(FormMTest, NewBookOverTheCurrentBookReplacesIt) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  // The chosen file is the book the context has open as current. It must end up empty and still be
  // usable as the current book.
  dialogs.answerSaveFile(oldBook);
  click(&form, "ButtonNew");
  EXPECT_TRUE(bookRows(oldBook).isEmpty());
  EXPECT_TRUE(ctx.book().startEnabled());
}

TEST_F(FormMTest, NewNameNotEndingInKqbEndsInTheStoresErrorWithThePreviousNameShown) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  dialogs.answerSaveFile(data.path(QStringLiteral("books/x.txt")));
  click(&form, "ButtonNew");

  ASSERT_EQ(dialogs.messages().size(), 1);
  const MessageRequest box = dialogs.messages().front();
  EXPECT_EQ(box.caption, QStringLiteral("コルベラ"));
  EXPECT_EQ(box.icon, BoxIcon::Stop);
  // The message names "x.kqb" although "x.txt" was chosen: the book is looked for under its title
  // with the usual extension.
  EXPECT_TRUE(box.text.contains(QStringLiteral("x.kqb"))) << box.text.toStdString();
  EXPECT_EQ(bookBox(&form)->text(), QStringLiteral("古い問題集"));
  // The name box keeps the previous title, but no usable book is selected any more.
  EXPECT_FALSE(ctx.book().startEnabled());
}

// A new book that cannot be made: the exception box says why, nothing is
// left at the chosen name, and the previous book stays current, so that new
// questions never go into it by mistake.
TEST_F(FormMTest, NewBookThatCannotBeMadeShowsWhyAndKeepsTheCurrentBook) {
  const struct {
    const char* what;
    QString chosen;
  } cases[] = {
      {"a name too long for the file system",
       data.path(QStringLiteral("books/") + QString(120, QChar(0x554F)) + QStringLiteral(".kqb"))},
      {"a folder that does not exist", data.path(QStringLiteral("books/無い/新しい本.kqb"))},
  };
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  // One form serves both cases, which also shows that a failure leaves it ready for the next try.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    dialogs.answerSaveFile(c.chosen);
    click(&form, "ButtonNew");

    ASSERT_EQ(dialogs.messages().size(), 1);
    const MessageRequest box = dialogs.messages().front();
    EXPECT_EQ(box.caption, QStringLiteral("コルベラ"));
    EXPECT_EQ(box.icon, BoxIcon::Stop);
    EXPECT_TRUE(box.text.startsWith(c.chosen)) << box.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.chosen));
    EXPECT_EQ(ctx.book().path(), oldBook);
    EXPECT_TRUE(ctx.book().startEnabled());
    EXPECT_EQ(bookBox(&form)->text(), QStringLiteral("古い問題集"));
  }
  // Hidden files are listed as well, since temporary files often have names beginning with a dot.
  EXPECT_EQ(QDir(data.path(QStringLiteral("books"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("古い問題集.kqb")})
      << "no temporary file is left behind";
}

// The data folder's own files are refused as new books by any spelling of
// their names and through symbolic links, which a replacement would follow.
TEST_F(FormMTest, DataFolderFilesAreNeverReplacedByANewBook) {
  // The first four differ from the real names in letter case or not at all. The others are
  // harmless-looking book names that are links to those files.
  const struct {
    const char* chosen;      // relative to the data folder
    const char* linkTarget;  // when set, `chosen` is made a link to this data folder file
  } cases[] = {
      {"Krecord.DB", nullptr},          {"kuser.db", nullptr},
      {"TableDef.DB", nullptr},         {"KORUBERA.INI", nullptr},
      {"books/結果.kqb", "Krecord.DB"}, {"books/設定.kqb", "korubera.ini"},
      {"books/型.kqb", "TableDef.DB"},  {"books/利用者.kqb", "Kuser.DB"},
  };
  // Results and a user are added before the snapshot, so a file replaced by an empty one would
  // differ from it and lose its row.
  data.addResult(1, QStringLiteral("古い問題集"), 50.0, QDateTime::currentDateTime());
  data.addUser(QStringLiteral("山田"));
  QMap<QString, QByteArray> before;
  for (const char* name : {"Krecord.DB", "Kuser.DB", "TableDef.DB", "korubera.ini"})
    before.insert(QString::fromLatin1(name), contentsOf(data.path(QString::fromLatin1(name))));
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  for (const auto& c : cases) {
    const QString chosen = data.path(QString::fromUtf8(c.chosen));
    SCOPED_TRACE(chosen.toStdString());
    if (c.linkTarget) {
      ASSERT_TRUE(QFile::link(data.path(QString::fromLatin1(c.linkTarget)), chosen));
    }
    dialogs.clear();

    dialogs.answerSaveFile(chosen);
    click(&form, "ButtonNew");

    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
    EXPECT_TRUE(dialogs.messages().front().text.startsWith(chosen))
        << dialogs.messages().front().text.toStdString();
    EXPECT_EQ(ctx.book().path(), oldBook);
    EXPECT_TRUE(ctx.book().startEnabled());
    // All four files are compared after each attempt, so the case that did the damage is named.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      EXPECT_EQ(contentsOf(data.path(it.key())), it.value()) << it.key().toStdString();
    // A link must still be a link. Replacing it by a new book would leave the target whole but is
    // refused too.
    EXPECT_EQ(QFileInfo(chosen).isSymLink(), c.linkTarget != nullptr);
  }
  // On a file system that tells letter case apart, "kuser.db" could appear beside "Kuser.DB". The
  // comparison above would not notice, but the count would be one higher.
  EXPECT_EQ(QDir(data.exeFolder()).entryList(QDir::Files | QDir::Hidden).size(), before.size())
      << "no second file of those names";
  EXPECT_EQ(data.rowCount(QStringLiteral("Krecord.DB")), 1);
  EXPECT_EQ(data.rowCount(QStringLiteral("Kuser.DB")), 1);
  EXPECT_EQ(Settings(data.settingsFile()).wordHash(), TestDataFolder::wordHash());
}

TEST_F(FormMTest, ButtonsShowTheirWindowsModally) {
  QDialog score, edit, user;
  score.setObjectName(QStringLiteral("FakeScore"));
  edit.setObjectName(QStringLiteral("FakeEdit"));
  user.setObjectName(QStringLiteral("FakeUser"));
  TFormM form(ctx, &score, &edit, &user);
  form.show();
  const struct {
    const char* button;
    const char* window;
  } cases[] = {
      {"ButtonScore", "FakeScore"}, {"ButtonEdit", "FakeEdit"}, {"ButtonUser", "FakeUser"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    bool wasModal = false;
    // The action is registered before the click, because a modal window keeps the click from
    // returning until it is closed. Closing it inside the action is what lets the loop go on.
    ModalDriver::whenShown(QString::fromLatin1(c.window), [&](QWidget* window) {
      wasModal = window->isModal();
      window->close();
    });
    click(&form, c.button);
    EXPECT_TRUE(wasModal);
  }

  // Without windows to open, the buttons must do nothing. A modal window left active would show
  // that one had opened after all.
  TFormM bare(ctx, nullptr, nullptr, nullptr);
  bare.show();
  for (const auto& c : cases) click(&bare, c.button);  // nothing opens, nothing breaks
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FormMTest, EditButtonOpensTheEditorOnTheCurrentBookEndToEnd) {
  TFormEdit formEdit(ctx);
  TFormM form(ctx, nullptr, &formEdit, nullptr);
  QString caption, questionId, correct;
  bool editorRan = false;
  // Each action is set up before the step that blocks: the outer one before exec, the inner one
  // before the click on ButtonEdit. Once the editor has closed itself, that click returns, the
  // maintenance window closes and exec ends.
  ModalDriver::whenShown(QStringLiteral("FormM"), [&](QWidget* maintenance) {
    ModalDriver::whenShown(QStringLiteral("FormEdit"), [&](QWidget* editor) {
      editorRan = true;
      caption = editor->windowTitle();
      questionId = editor->findChild<TDBEdit*>(QStringLiteral("DBEdit1"))->text();
      auto* box = editor->findChild<TDBEdit*>(QStringLiteral("DBEdit2"));
      typeText(box, QStringLiteral("改"));
      // Next stores the edited row 1 and moves to row 2. The same box therefore shows "正答2"
      // straight afterwards, while "正答1改" is found in the file.
      QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("NavNext")), Qt::LeftButton);
      correct = box->text();
      editor->close();
    });
    click(maintenance, "ButtonEdit");
    maintenance->close();
  });
  form.exec();

  // Without this flag an editor that never opened would show up just as empty texts in the checks
  // below.
  EXPECT_TRUE(editorRan);
  EXPECT_EQ(caption, QStringLiteral("編集:古い問題集"));
  EXPECT_EQ(questionId, QStringLiteral("1"));
  EXPECT_EQ(correct, QStringLiteral("正答2"));
  EXPECT_EQ(bookRows(oldBook).front()[2], QStringLiteral("正答1改"));
  EXPECT_FALSE(formEdit.isVisible());
}
