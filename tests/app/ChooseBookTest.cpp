#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "BookPath.h"
#include "MainWindowFixture.h"
#include "Settings.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The book layout changed by `change`.
template <typename Change>
TableLayout changedBookLayout(Change change) {
  TableLayout layout = Layouts::book();
  change(layout.fields);
  return layout;
}

}  // namespace

// The open dialog: its filter and default extension, the book folder of the
// current book as the initial folder, and the last picked file name.
TEST_F(MainWindowTest, OpenDialogStartsInTheBookFolderWithTheLastPickedName) {
  const QString first = folder.addBook(QStringLiteral("books/First.kqb"), sampleQuestions(1));
  const QString second = folder.addBook(QStringLiteral("more/Second.kqb"), sampleQuestions(1));
  Settings(folder.settingsFile()).setBookPath(first);
  startAndShow();

  pick(std::nullopt);  // cancelled: nothing changes
  EXPECT_EQ(shownBook(), QStringLiteral("First"));
  EXPECT_TRUE(startEnabled());
  pickAccepted(second);
  pick(std::nullopt);

  QList<FileRequest> requests;
  for (const auto& asked : dialogs.asked())
    if (asked.kind == ScriptedDialogs::Asked::OpenFile) requests.append(asked.file);
  ASSERT_EQ(requests.size(), 3);
  for (const FileRequest& request : requests) {
    EXPECT_EQ(request.filter, QStringLiteral("問題集ﾌｧｲﾙ(*.kqb)|*.kqb|すべてのﾌｧｲﾙ(*.*)|*.*"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("kqb"));
  }
  EXPECT_EQ(requests[0].initialFolder, folder.path(QStringLiteral("books")));
  EXPECT_TRUE(requests[0].fileName.isEmpty());
  EXPECT_EQ(requests[1].initialFolder, folder.path(QStringLiteral("books")));  // cancel kept it
  EXPECT_EQ(requests[2].initialFolder, folder.path(QStringLiteral("more")));
  EXPECT_EQ(requests[2].fileName, QStringLiteral("Second.kqb"));
  EXPECT_EQ(shownBook(), QStringLiteral("Second"));
}

TEST_F(MainWindowTest, OpenDialogWithoutCurrentBookStartsWhereTheSystemPutsIt) {
  startAndShow();
  pick(std::nullopt);
  ASSERT_EQ(dialogs.asked().size(), 1);
  EXPECT_TRUE(dialogs.asked().front().file.initialFolder.isEmpty());
}

// The template itself is refused and the book before it stays in force.
TEST_F(MainWindowTest, PickingTheTemplateKeepsThePreviousBook) {
  const QString book = folder.addBook(QStringLiteral("Book.kqb"), sampleQuestions(1));
  startAndShow();
  pickAccepted(book);
  const QByteArray templateBytes = fileBytes(folder.path(DataFiles::kTemplate));

  pick(templatePath(ctx->exeFolder()));
  ASSERT_EQ(dialogs.messages().size(), 1);
  expectErrorBox(dialogs.messages().front(), QStringLiteral("TableDef.DBは選択できません。"));
  EXPECT_EQ(shownBook(), QStringLiteral("Book"));
  EXPECT_TRUE(startEnabled());
  EXPECT_EQ(ctx->book().path(), book);
  EXPECT_EQ(fileBytes(folder.path(DataFiles::kTemplate)), templateBytes);
}

// A table is a book when its column names equal the template's, in order
// and compared exactly; kinds and capacities do not count.
struct LayoutCase {
  const char* what;
  TableLayout layout;
  bool accepted;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class PickedLayout : public MainWindowTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PickedLayout, IsTakenOnlyWithTheTemplatesColumnNames) {
  const QString path = folder.path(QStringLiteral("Other.kqb"));
  TableFile::create(path, GetParam().layout, TestDataFolder::wordHash());
  startAndShow();

  pick(path);
  EXPECT_EQ(ctx->book().path(), path);  // accepted or not, it is the current book now
  if (GetParam().accepted) {
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(shownBook(), QStringLiteral("Other"));
    EXPECT_TRUE(startEnabled());
  } else {
    ASSERT_EQ(dialogs.messages().size(), 1);
    expectErrorBox(dialogs.messages().front(), QStringLiteral("問題集ファイルではありません。"));
    EXPECT_EQ(shownBook(), kPleaseSelect);
    EXPECT_FALSE(startEnabled());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickedLayout,
    ::testing::Values(LayoutCase{"a column fewer",
                                 changedBookLayout([](auto& f) { f.removeLast(); }), false},
                      LayoutCase{"a column more", changedBookLayout([](auto& f) {
                                   f.append({"Extra", FieldKind::Text, 10});
                                 }),
                                 false},
                      LayoutCase{"two columns swapped",
                                 changedBookLayout([](auto& f) { f.swapItemsAt(2, 3); }), false},
                      LayoutCase{"a name in other letter case", changedBookLayout([](auto& f) {
                                   f[1].name = QStringLiteral("question");
                                 }),
                                 false},
                      LayoutCase{"same names, other capacities",
                                 changedBookLayout([](auto& f) { f[1].capacity = 100; }), true}),
    [](const auto& info) {
      return std::string(info.param.accepted ? "Accepted" : "Rejected") +
             std::to_string(info.index);
    });

// The rejected table still is the current book: quitting saves its path and
// the next run rejects it again.
TEST_F(MainWindowTest, RejectedTableIsSavedOnQuitAndRejectedAgainNextRun) {
  const QString path = folder.path(QStringLiteral("Other.kqb"));
  TableFile::create(path, changedBookLayout([](auto& f) { f.removeLast(); }),
                    TestDataFolder::wordHash());
  folder.addBook(DataFiles::kSampleBook, sampleQuestions(1));
  startAndShow();
  ASSERT_TRUE(startEnabled());  // the sample book
  pick(path);

  dialogs.answerMessage(BoxButton::Yes);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(savedBookPath(), path);

  restart();
  ASSERT_EQ(dialogs.messages().size(), 1);
  expectErrorBox(dialogs.messages().front(), QStringLiteral("問題集ファイルではありません。"));
  EXPECT_EQ(shownBook(), kPleaseSelect);
  EXPECT_FALSE(startEnabled());
}

// A typed name of a file that does not exist asks for a book, while the
// current book stays what it was.
TEST_F(MainWindowTest, TypedNameOfNoFileKeepsTheCurrentBook) {
  const QString book = folder.addBook(QStringLiteral("Book.kqb"), sampleQuestions(1));
  startAndShow();
  pickAccepted(book);

  const QString typed = folder.path(QStringLiteral("NoSuchBook.kqb"));
  pick(typed);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(shownBook(), kPleaseSelect);
  EXPECT_FALSE(startEnabled());
  EXPECT_EQ(ctx->book().path(), book);
  EXPECT_FALSE(QFileInfo::exists(typed));

  dialogs.answerMessage(BoxButton::Yes);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(savedBookPath(), book);
}

// Only the exact template path is refused as the template. Other spellings
// of it are validated like any file: their book table "TableDef.kqb" (or
// "tabledef.kqb") is not there, so the store's error ends the choice.
TEST_F(MainWindowTest, TemplateUnderAnotherSpellingIsValidatedLikeAnyFile) {
  ASSERT_TRUE(
      QFile::link(folder.path(DataFiles::kTemplate), folder.path(QStringLiteral("tabledef.db"))));
  const QByteArray templateBytes = fileBytes(folder.path(DataFiles::kTemplate));
  const struct {
    QString path;
    bool exists;
  } cases[] = {
      {folder.exeFolder() + QStringLiteral("./TableDef.DB"), true},
      {folder.exeFolder() + QStringLiteral("sub/../TableDef.DB"), true},
      {folder.exeFolder() + QStringLiteral("tabledef.db"), true},  // a link to it
      // File names are case-sensitive here: this names no file at all.
      {folder.exeFolder() + QStringLiteral("TABLEDEF.DB"), false},
  };
  ASSERT_TRUE(QDir(folder.exeFolder()).mkdir(QStringLiteral("sub")));
  const QString book = folder.addBook(QStringLiteral("Book.kqb"), sampleQuestions(1));
  startAndShow();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    pickAccepted(book);
    dialogs.clear();
    pick(c.path);
    EXPECT_EQ(shownBook(), kPleaseSelect);
    EXPECT_FALSE(startEnabled());
    if (c.exists) {
      ASSERT_EQ(dialogs.messages().size(), 1);
      expectExceptionBox(dialogs.messages().front());
      EXPECT_TRUE(dialogs.messages().front().text.contains(QStringLiteral(".kqb")));
      EXPECT_EQ(ctx->book().path(), c.path);
      EXPECT_EQ(ctx->book().name(), bookName(c.path));
    } else {
      EXPECT_TRUE(dialogs.messages().isEmpty());
      EXPECT_EQ(ctx->book().path(), book);
    }
  }
  EXPECT_EQ(fileBytes(folder.path(DataFiles::kTemplate)), templateBytes);
}

// Whatever file is picked, the program tells why it is no book, keeps
// running and leaves the file as it was.
TEST_F(MainWindowTest, BadPicksAreRefusedAndLeftUnchanged) {
  const QString otherProgramDb = folder.path(QStringLiteral("Other program.kqb"));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(otherProgramDb.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                           "INSERT INTO notes(body) VALUES('hello');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const QString notATable = folder.path(QStringLiteral("Text.kqb"));
  writeFile(notATable, "QuestionID,Question\n1,what?\n");
  const QString zeroBytes = folder.path(QStringLiteral("Empty.kqb"));
  writeFile(zeroBytes, QByteArray());
  const QString folderPick = folder.path(QStringLiteral("Folder.kqb"));
  ASSERT_TRUE(QDir().mkpath(folderPick));
  const QString otherPassword = folder.path(QStringLiteral("Locked.kqb"));
  TableFile::create(otherPassword, Layouts::book(), QByteArrayLiteral("another password"));
  const QString truncated = folder.path(QStringLiteral("Cut.kqb"));
  writeFile(truncated,
            fileBytes(folder.addBook(QStringLiteral("Whole.kqb"), sampleQuestions(3))).left(150));

  const struct {
    QString path;
    bool exceptionBox;  // otherwise: treated as no file at all
  } cases[] = {
      {otherProgramDb, true}, {notATable, true}, {zeroBytes, true},
      {otherPassword, true},  {truncated, true}, {folderPick, false},
  };
  const QString book = folder.addBook(QStringLiteral("Book.kqb"), sampleQuestions(1));
  startAndShow();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const QByteArray before = fileBytes(c.path);
    pickAccepted(book);
    dialogs.clear();
    pick(c.path);
    EXPECT_EQ(shownBook(), kPleaseSelect);
    EXPECT_FALSE(startEnabled());
    if (c.exceptionBox) {
      ASSERT_EQ(dialogs.messages().size(), 1);
      expectExceptionBox(dialogs.messages().front());
      EXPECT_TRUE(dialogs.messages().front().text.contains(QFileInfo(c.path).fileName()))
          << dialogs.messages().front().text.toStdString();
      EXPECT_EQ(ctx->book().path(), c.path);
    } else {
      EXPECT_TRUE(dialogs.messages().isEmpty());
      EXPECT_EQ(ctx->book().path(), book);
    }
    EXPECT_EQ(fileBytes(c.path), before);
    EXPECT_TRUE(form->isVisible());
  }
  // Still running: a good book is taken again.
  pickAccepted(book);
  EXPECT_EQ(shownBook(), QStringLiteral("Book"));
}
