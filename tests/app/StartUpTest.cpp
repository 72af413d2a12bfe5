/*
 * Starts the program on a prepared folder and checks the window, the boxes shown and the book it
 * settles on. Each test first arranges tables, books and the settings file, because start() and
 * startAndShow() act on what they find there. The results are then read from three places: the
 * messages recorded in `dialogs`, the book box with its start button, and the path held by
 * ctx->book(). Together the tests pin the order of decisions: missing shared tables end the start,
 * then a saved path counts even when empty, and only without one is the sample book tried.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "BookPath.h"
#include "MainWindowFixture.h"
#include "Settings.h"

// The window as it is built, before any book is looked at.
TEST_F(MainWindowTest, WindowIsBuiltAsListed) {
  // Built by hand instead of through start(), which would go on to look for tables and a book. The
  // form is constructed from *ctx, so the context has to come first.
  ctx = std::make_unique<AppContext>(folder.exeFolder(), folder.settingsFile(), dialogs);
  form = std::make_unique<TFormMenu>(*ctx);

  EXPECT_EQ(form->objectName(), QStringLiteral("FormMenu"));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("コルベラ"));
  EXPECT_EQ(form->minimumSize(), QSize(446, 202));
  // The same as the minimum, which fixes the size; the maximize button is expected all the same.
  EXPECT_EQ(form->maximumSize(), QSize(446, 202));
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(form->windowIcon().availableSizes().contains(QSize(32, 32)));
  // Set in pixels: for a font sized in points pixelSize() returns -1. This keeps the text in step
  // with the pixel geometry below.
  EXPECT_EQ(form->font().pixelSize(), 12);

  const struct {
    const char* name;
    QString text;
    // x, y, width and height, relative to the widget's own parent and not always to the window.
    QRect geometry;
    int pixelSize;
  } controls[] = {
      {"Label1", QStringLiteral("現在選択されている問題集"), {16, 24, 172, 15}, 15},
      {"Label2", QStringLiteral("コルベラ    Ver1.1"), {280, 136, 138, 16}, 16},
      {"ButtonSelect", QStringLiteral("問題集の選択"), {48, 96, 129, 25}, 12},
      {"ButtonStart", QStringLiteral("開始"), {280, 24, 129, 33}, 12},
      {"ButtonEnd", QStringLiteral("終了"), {280, 80, 129, 33}, 12},
  };
  for (const auto& c : controls) {
    auto* widget = form->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr) << c.name;
    // A row that is not a label is taken to be a push button, so the table may hold only these two
    // kinds; another would be dereferenced as null.
    const QString text = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                       : qobject_cast<QPushButton*>(widget)->text();
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
    EXPECT_EQ(widget->font().pixelSize(), c.pixelSize) << c.name;
  }
  EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("Label3"))->text().isEmpty());

  QLineEdit* edit = editBook();
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(edit->parentWidget()->objectName(), QStringLiteral("Panel1"));
  EXPECT_FALSE(startEnabled());

  // Tab order: the panel's button, then start, then end.
  EXPECT_EQ(button("ButtonSelect")->nextInFocusChain(), button("ButtonStart"));
  // The focus chain also runs through widgets that take no focus, so these checks allow nothing at
  // all between the three buttons.
  EXPECT_EQ(button("ButtonStart")->nextInFocusChain(), button("ButtonEnd"));

  // Centred on the screen when first shown.
  form->show();
  const QPoint offset =
      form->frameGeometry().center() - form->screen()->availableGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2);
}

// Each shared table must be in the data folder, checked in a fixed order;
// the first missing one is told and the program ends without a window.
struct MissingTablesCase {
  // `message` names just one table however many are removed.
  QStringList removed;
  QString message;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const MissingTablesCase& c, std::ostream* os) { *os << c.message.toStdString(); }

class MissingSharedTable : public MainWindowTest,
                           public ::testing::WithParamInterface<MissingTablesCase> {};

TEST_P(MissingSharedTable, IsToldAndTheProgramEndsWithoutAWindow) {
  // The removal is asserted, so that a table that was never there can't make the case pass.
  for (const QString& name : GetParam().removed) ASSERT_TRUE(QFile::remove(folder.path(name)));
  // The sample book is there, so a start-up that went on would open it.
  folder.addBook(DataFiles::kSampleBook, sampleQuestions(1));

  EXPECT_FALSE(start());
  ASSERT_EQ(dialogs.asked().size(), 1);
  expectErrorBox(dialogs.messages().front(), GetParam().message);
  EXPECT_FALSE(form->isVisible());
  // No path was set, which shows that the sample book was not even tried.
  EXPECT_TRUE(ctx->book().path().isEmpty());
}

// The single removals show that each table is checked; the combined ones fix the order. With all
// three gone Krecord.DB is named, and with the last two gone Kuser.DB is, so the order is
// Krecord.DB, Kuser.DB, TableDef.DB.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingSharedTable,
    ::testing::Values(MissingTablesCase{{"Krecord.DB"}, "Krecord.DB が見つかりません。"},
                      MissingTablesCase{{"Kuser.DB"}, "Kuser.DB が見つかりません。"},
                      MissingTablesCase{{"TableDef.DB"}, "TableDef.DB が見つかりません。"},
                      MissingTablesCase{{"Krecord.DB", "Kuser.DB", "TableDef.DB"},
                                        "Krecord.DB が見つかりません。"},
                      MissingTablesCase{{"Kuser.DB", "TableDef.DB"},
                                        "Kuser.DB が見つかりません。"}));

TEST_F(MainWindowTest, SharedTablesAreFoundInAnyLetterCase) {
  for (const auto& [from, to] :
       {std::pair{"Krecord.DB", "KRECORD.db"}, std::pair{"Kuser.DB", "kuser.db"},
        std::pair{"TableDef.DB", "tabledef.DB"}}) {
    // On a case-sensitive file system the old names are now gone, so only a lookup that ignores
    // case can find the tables.
    ASSERT_TRUE(QFile::rename(folder.path(from), folder.path(to)));
  }
  EXPECT_TRUE(start());
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

// Without a saved book the sample book beside the program is validated.
TEST_F(MainWindowTest, FirstRunTakesTheSampleBook) {
  const QString sample = folder.addBook(DataFiles::kSampleBook, sampleQuestions(2));
  startAndShow();
  EXPECT_TRUE(dialogs.asked().isEmpty());
  EXPECT_EQ(shownBook(), QStringLiteral("サンプル問題集"));
  EXPECT_TRUE(startEnabled());
  EXPECT_EQ(ctx->book().path(), sample);
}

TEST_F(MainWindowTest, FirstRunWithoutTheSampleBookAsksForABook) {
  // The order matters: the second round deletes the settings file that the first one needs. Being
  // asked for a book means the text in the book box here, not a dialog, hence the check that
  // nothing was asked.
  for (bool settingsFileThere : {true, false}) {
    SCOPED_TRACE(settingsFileThere ? "settings file without a book" : "no settings file");
    if (!settingsFileThere) {
      ASSERT_TRUE(QFile::remove(folder.settingsFile()));
    }
    dialogs.clear();
    startAndShow();
    EXPECT_TRUE(dialogs.asked().isEmpty());
    EXPECT_EQ(shownBook(), kPleaseSelect);
    EXPECT_FALSE(startEnabled());
    EXPECT_TRUE(ctx->book().path().isEmpty());
  }
}

TEST_F(MainWindowTest, EmptySavedPathMeansNoBookNotTheSample) {
  // Present on purpose: were an empty saved path treated like a missing one, this book would be
  // opened and the checks below would fail.
  folder.addBook(DataFiles::kSampleBook, sampleQuestions(1));
  Settings(folder.settingsFile()).setBookPath(QString());
  startAndShow();
  EXPECT_TRUE(dialogs.asked().isEmpty());
  EXPECT_EQ(shownBook(), kPleaseSelect);
  EXPECT_FALSE(startEnabled());
  EXPECT_TRUE(ctx->book().path().isEmpty());

  // Quitting writes the empty path back, as an empty value.
  dialogs.answerMessage(BoxButton::Yes);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(savedBookPath(), QString());
}

TEST_F(MainWindowTest, SavedBookInAnotherFolderIsRestored) {
  const QString book = folder.addBook(QStringLiteral("books/x.y.kqb"), sampleQuestions(1));
  Settings(folder.settingsFile()).setBookPath(book);
  startAndShow();
  EXPECT_TRUE(dialogs.asked().isEmpty());
  // Only the last extension is dropped; cutting "x.y.kqb" at its first dot would show "x".
  EXPECT_EQ(shownBook(), QStringLiteral("x.y"));
  EXPECT_TRUE(startEnabled());
}

// A saved book the store cannot open does not stop the program: after the
// exception box the window opens with an empty book box and no start.
TEST_F(MainWindowTest, SavedBookThatFailsToOpenLeavesTheBookBoxEmpty) {
  const QString notATable = folder.path(QStringLiteral("notes.kqb"));
  {
    // The inner block closes the file, so that its text is on disk before start-up reads it. The
    // name has the right extension, so it is the content that makes opening fail.
    QFile file(notATable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some text, no table\n");
  }
  Settings(folder.settingsFile()).setBookPath(notATable);

  startAndShow();
  ASSERT_EQ(dialogs.messages().size(), 1);
  expectExceptionBox(dialogs.messages().front());
  EXPECT_TRUE(dialogs.messages().front().text.contains(QStringLiteral("notes.kqb")));
  EXPECT_TRUE(shownBook().isEmpty());
  EXPECT_FALSE(startEnabled());
  EXPECT_TRUE(form->isVisible());
  // The path is kept although the open failed, so an empty book box doesn't imply an empty path.
  EXPECT_EQ(ctx->book().path(), notATable);
}
