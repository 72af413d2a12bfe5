// The book editor when the store refuses: books with other columns, and rows
// that cannot be written.

#include <QDir>

#include "EditorFixture.h"
#include "StoreError.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

// While it lives, the book at `bookPath` cannot be written: SQLite cannot
// create its rollback journal where a folder of that name stands. Works for
// root too, unlike permission bits.
class WriteBlocker {
 public:
  // The book path plus "-journal" is the name SQLite uses for its rollback journal. The
  // expectation catches a folder that could not be made, in which case the book would still be
  // writable and the tests would prove nothing.
  explicit WriteBlocker(const QString& bookPath) : journal_(bookPath + QStringLiteral("-journal")) {
    EXPECT_TRUE(QDir().mkdir(journal_));
  }
  // rmdir removes just an empty folder. It ends the block at the close of the scope, so later
  // reads and posts work on a writable book.
  ~WriteBlocker() { QDir().rmdir(journal_); }

 private:
  QString journal_;
};

}  // namespace

TEST_F(EditorTest, BookWithOtherColumnKindsOrCapacitiesCannotBeEdited) {
  // The column is an index into the layout's fields. The text in what is also the column name that
  // the message has to contain, so it must match that index.
  const struct {
    const char* what;
    int column;
    FieldKind kind;
    int capacity;
  } cases[] = {
      {"Correct", 2, FieldKind::Text, 30},
      {"Question", 1, FieldKind::Text, 100},
      {"CorrectAnswer", 5, FieldKind::Integer, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    dialogs.clear();
    // A copy of the book layout is changed in one field, leaving the names and the order alone.
    TableLayout layout = Layouts::book();
    layout.fields[c.column].kind = c.kind;
    layout.fields[c.column].capacity = c.capacity;
    const QString path = data.path(QStringLiteral("wide%1.kqb").arg(c.column));
    TableFile::create(path, layout, TestDataFolder::wordHash());
    openOn(path);
    // The book can be selected, since its column names are right. The refusal has to come from the
    // editor, which compares kind and capacity too.
    ASSERT_TRUE(ctx.book().startEnabled()) << "the column names are those of a book";

    ASSERT_EQ(dialogs.messages().size(), 1);
    const MessageRequest box = dialogs.messages().front();
    EXPECT_EQ(box.caption, QStringLiteral("コルベラ"));
    EXPECT_EQ(box.icon, BoxIcon::Stop);
    EXPECT_TRUE(box.text.contains(path)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromLatin1(c.what))) << box.text.toStdString();

    EXPECT_EQ(shown(), QStringList(6));
    EXPECT_EQ(navStates(), QStringLiteral("0000000000"));
    // After the refusal the boxes are locked, so nothing can be typed that could not be stored.
    // Closing must still work.
    EXPECT_TRUE(memo("DBMemo1")->isReadOnly());
    EXPECT_TRUE(edit("DBEdit2")->isReadOnly());
    form->close();
    EXPECT_FALSE(form->isVisible());
  }
}

TEST_F(EditorTest, MissingBookShowsTheStoresErrorAndEmptyControls) {
  const QString path = data.addBook(QStringLiteral("gone.kqb"), sampleQuestions(1));
  // The order matters: the book is selected while it exists and removed afterwards. The context
  // then still names it when the editor is shown.
  SelectBook(ctx, nullptr, path);
  QFile::remove(path);
  form = std::make_unique<TFormEdit>(ctx);
  form->show();
  ASSERT_EQ(dialogs.messageTexts().size(), 1);
  EXPECT_TRUE(dialogs.messageTexts().front().contains(QStringLiteral("gone.kqb")));
  EXPECT_EQ(navStates(), QStringLiteral("0000000000"));
  // SQLite can create a missing file when opening it, so the file's absence is checked after the
  // failed opening.
  EXPECT_FALSE(QFile::exists(path)) << "opening never creates a book";
}

TEST_F(EditorTest, FailedPostKeepsTheRowInEditingWithItsText) {
  // The shown texts and the stored rows are listed separately because of their different column
  // order. The inserted case has all its answers filled in, so posting raises no question and the
  // store's error is the single message.
  const struct {
    const char* what;
    std::function<void(EditorTest&)> startEditing;
    TTable::State editingState;
    QStringList shownWhileEditing;
    QList<QStringList> storedAtLast;
  } cases[] = {
      {"edited row",
       [](EditorTest& t) { typeText(t.edit("DBEdit3"), QStringLiteral("改")); },
       TTable::State::Edit,
       {"1", "問題1の文", "解説1", "正答1", "誤答1A改", "誤答1B"},
       {row(1, "問題1の文", "正答1", "誤答1A改", "誤答1B", "解説1"), sampleRow(2)}},
      {"inserted row",
       [](EditorTest& t) {
         t.click("NavInsert");
         typeText(t.memo("DBMemo1"), QStringLiteral("新しい問題"));
         typeText(t.edit("DBEdit2"), QStringLiteral("答"));
         typeText(t.edit("DBEdit3"), QStringLiteral("誤"));
         typeText(t.edit("DBEdit4"), QStringLiteral("謬"));
       },
       TTable::State::Insert,
       {"", "新しい問題", "", "答", "誤", "謬"},
       {sampleRow(1), sampleRow(2), row(3, "新しい問題", "答", "誤", "謬", "")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    dialogs.clear();
    const QString path = openBook(2, QStringLiteral("%1.kqb").arg(QString::fromUtf8(c.what)));
    const QList<QStringList> before = bookRows(path);
    c.startEditing(*this);
    {
      // The inner scope limits the block to these two attempts. Its end removes the folder before
      // the file is read and the post is tried again.
      WriteBlocker blocked(path);
      click("NavPost");
      ASSERT_EQ(dialogs.messages().size(), 1);
      EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
      EXPECT_TRUE(dialogs.messages().front().text.contains(path));
      EXPECT_EQ(state(), c.editingState);
      // What the user typed must survive the failure, since the boxes are the one place that still
      // has it.
      EXPECT_EQ(shown(), c.shownWhileEditing);
      EXPECT_TRUE(nav("NavPost")->isEnabled());

      // Moving away tries to store the row first and fails the same way.
      click("NavNext");
      // The second message joins the first one, and the position must not move although Next was
      // pressed.
      EXPECT_EQ(dialogs.messages().size(), 2);
      EXPECT_EQ(state(), c.editingState);
      EXPECT_EQ(shown(), c.shownWhileEditing);
    }
    EXPECT_EQ(bookRows(path), before) << "no half-written row";

    // The same texts are posted without being typed again. The edited case replaces row 1, and the
    // inserted case is stored with number 3.
    click("NavPost");  // the file can be written again
    EXPECT_EQ(state(), TTable::State::Browse);
    EXPECT_EQ(bookRows(path), c.storedAtLast);
  }
}

TEST_F(EditorTest, FailedDeleteLeavesRowAndStateAsTheyWere) {
  const struct {
    const char* what;
    std::function<void(EditorTest&)> before;
    TTable::State state;
    QStringList shown;
  } cases[] = {
      {"browsing",
       [](EditorTest&) {},
       TTable::State::Browse,
       {"1", "問題1の文", "解説1", "正答1", "誤答1A", "誤答1B"}},
      {"edited",
       [](EditorTest& t) { typeText(t.edit("DBEdit2"), QStringLiteral("!")); },
       TTable::State::Edit,
       {"1", "問題1の文", "解説1", "正答1!", "誤答1A", "誤答1B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    dialogs.clear();
    const QString path = openBook(2, QStringLiteral("%1.kqb").arg(QString::fromUtf8(c.what)));
    c.before(*this);
    {
      WriteBlocker blocked(path);
      // The question comes before the store is tried, so OK is queued although the delete is going
      // to fail.
      dialogs.answerMessage(BoxButton::Ok);
      click("NavDelete");
    }
    // Two messages: the confirmation first, then the store's error with the Stop icon.
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages().back().icon, BoxIcon::Stop);
    EXPECT_EQ(state(), c.state);
    // In the edited case the "!" is still in the box. A failed delete must neither post the edit
    // nor drop it.
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(bookRows(path), QList<QStringList>({sampleRow(1), sampleRow(2)}));
  }
}

namespace {

// A second copy of the program with its own editor on the same book.
struct OtherCopy {
  // Both copies use the same folder and settings file, but this one has its own context and
  // dialogs, so they meet just in the files. The book is selected before the editor is shown,
  // because showing opens the current book.
  OtherCopy(const TestDataFolder& data, const QString& bookPath)
      : ctx(data.exeFolder(), data.settingsFile(), dialogs) {
    SelectBook(ctx, nullptr, bookPath);
    editor.show();
  }
  void click(const char* navButton) {
    QTest::mouseClick(editor.findChild<QPushButton*>(QLatin1String(navButton)), Qt::LeftButton);
  }

  // The declaration order counts: the context is built with the dialogs, and the editor with the
  // context. Destruction runs the other way round, editor first.
  ScriptedDialogs dialogs;
  AppContext ctx;
  TFormEdit editor{ctx};
};

}  // namespace

TEST_F(EditorTest, PostOverAnotherEditorsChangeIsRefusedAndShowsTheRowAsItNowStands) {
  // Each case lets the other copy change or delete row 1 and names the cause the refusal has to
  // report. The stored rows are then those the other copy left.
  const struct {
    const char* what;
    std::function<void(OtherCopy&)> otherEditor;
    StoreCause cause;
    QStringList shownAfter;
    QList<QStringList> stored;
  } cases[] = {
      {"changed",
       [](OtherCopy& other) {
         typeText(other.editor.findChild<TDBEdit*>(QStringLiteral("DBEdit2")),
                  QStringLiteral("他"));
         other.click("NavPost");
       },
       StoreCause::RowChanged,
       {"1", "問題1の文", "解説1", "正答1他", "誤答1A", "誤答1B"},
       {row(1, "問題1の文", "正答1他", "誤答1A", "誤答1B", "解説1"), sampleRow(2)}},
      {"deleted",
       [](OtherCopy& other) {
         other.dialogs.answerMessage(BoxButton::Ok);
         other.click("NavDelete");
       },
       StoreCause::RowDeleted,
       sampleShown(2),
       {sampleRow(2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    dialogs.clear();
    const QString path = openBook(2, QStringLiteral("%1.kqb").arg(QString::fromUtf8(c.what)));
    typeText(edit("DBEdit3"), QStringLiteral("私"));  // row 1 as read before the other copy
    {
      OtherCopy other(data, path);
      c.otherEditor(other);
      // An unused answer would mean that the delete was never confirmed, and the first copy would
      // have nothing to collide with.
      EXPECT_TRUE(other.dialogs.scriptUsedUp());
      // A Stop box here would mean that the other copy had itself been refused.
      for (const MessageRequest& box : other.dialogs.messages())
        EXPECT_NE(box.icon, BoxIcon::Stop) << box.text.toStdString();
      EXPECT_EQ(other.editor.source().state(), TTable::State::Browse);
    }

    // The row was read and edited before the other copy stored its change. Posting it blindly
    // would put the old "正答1" back or revive a deleted row.
    click("NavPost");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
    EXPECT_TRUE(dialogs.messages().front().text.contains(path));
    EXPECT_TRUE(dialogs.messages().front().text.contains(storeCauseText(c.cause)))
        << dialogs.messages().front().text.toStdString();
    EXPECT_EQ(state(), TTable::State::Browse);
    // The refused edit is given up: "私" is gone from the box. After a deletion the next row takes
    // the place of the lost one, here row 2.
    EXPECT_EQ(shown(), c.shownAfter);
    EXPECT_EQ(bookRows(path), c.stored) << "the other copy's change stands";
  }
}
