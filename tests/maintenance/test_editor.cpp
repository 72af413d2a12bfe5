// The book editor driven through its controls and navigator.

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>

#include "Cp932.h"
#include "EditorFixture.h"

TEST_F(EditorTest, OpensOnTheFirstRowOfTheCurrentBook) {
  openBook(3, QStringLiteral("歴史.kqb"));
  EXPECT_EQ(form->objectName(), QStringLiteral("FormEdit"));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("編集:歴史"));
  // The shown texts come in the order number, question, explanation, right answer, two wrong
  // answers. Stored rows put the explanation last instead, so the two kinds of list cannot be
  // compared directly.
  EXPECT_EQ(shown(), sampleShown(1));
  EXPECT_EQ(state(), TTable::State::Browse);
  // Focus starts on the panel and not in a text box, so a key pressed right after opening does not
  // land in the row.
  EXPECT_EQ(form->focusWidget(), form->findChild<QFrame*>(QStringLiteral("Panel1")));
  EXPECT_TRUE(edit("DBEdit1")->isReadOnly());
  EXPECT_EQ(edit("DBEdit1")->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(EditorTest, WindowLayoutAndNavigatorHints) {
  openBook(1);
  EXPECT_EQ(form->size(), QSize(524, 460));
  auto* panel = form->findChild<QFrame*>(QStringLiteral("Panel1"));
  // The panel is 41 high and ends at the lower edge: 460 - 41 = 419. After the resize to 600 by
  // 500 it has to start at 500 - 41 = 459 and span the new width.
  EXPECT_EQ(panel->geometry(), QRect(0, 419, 524, 41));
  form->resize(600, 500);
  EXPECT_EQ(panel->geometry(), QRect(0, 459, 600, 41)) << "docked to the bottom edge";

  // Tab goes from the panel through the boxes in their order; the number and
  // the navigator's buttons take no tab stop.
  QStringList order;
  QWidget* w = panel;
  // Seven stops are taken for six widgets. The seventh must be Panel1 again, which shows that the
  // chain closes without another stop in between. The inner loop passes over widgets that Tab does
  // not reach.
  for (int i = 0; i < 7; ++i, w = w->nextInFocusChain()) {
    while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    order << w->objectName();
  }
  EXPECT_EQ(order, QStringList({"Panel1", "DBMemo1", "DBMemo2", "DBEdit2", "DBEdit3", "DBEdit4",
                                "Panel1"}));

  auto* navigator = form->findChild<TDBNavigator*>(QStringLiteral("DBNavigator"));
  ASSERT_NE(navigator, nullptr);
  EXPECT_EQ(navigator->parentWidget(), panel);
  // The width is that of the ten buttons side by side, 10 × 24 = 240.
  EXPECT_EQ(navigator->geometry(), QRect(256, 8, 240, 25));
  const struct {
    const char* name;
    const char* hint;
  } buttons[] = {
      {"NavFirst", "最初のレコード"},  {"NavPrior", "前のレコード"},
      {"NavNext", "次のレコード"},     {"NavLast", "最後のレコード"},
      {"NavInsert", "レコードの挿入"}, {"NavDelete", "レコードの削除"},
      {"NavEdit", "レコードの編集"},   {"NavPost", "レコードの登録"},
      {"NavCancel", "編集の取り消し"}, {"NavRefresh", "データ更新"},
  };
  // The left edge grows by 24 for each button, from 0 for NavFirst to 216 for NavRefresh, so the
  // table above must list them in their order on screen.
  int left = 0;
  for (const auto& b : buttons) {
    QPushButton* button = nav(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint)) << b.name;
    EXPECT_EQ(button->geometry(), QRect(left, 0, 24, 25)) << b.name;
    EXPECT_FALSE(button->icon().isNull()) << b.name;
    EXPECT_FALSE(button->isFlat()) << b.name;
    left += 24;
  }
}

// The enabled states of the ten buttons, left to right: first, prior, next,
// last, insert, delete, edit, post, cancel, refresh.
TEST_F(EditorTest, NavigatorStatesFollowPositionAndEditing) {
  // Each digit is one button, 1 for enabled. "0011111001" on the first row means no way back, no
  // post and no cancel, and the rest available. While a new row is being inserted, "1111110111"
  // leaves just the edit button off, even in an empty book, because moving away stores or drops
  // that row.
  const struct {
    const char* what;
    int rows;
    std::function<void(EditorTest&)> act;
    const char* states;
  } cases[] = {
      {"first row", 3, [](EditorTest&) {}, "0011111001"},
      {"middle row", 3, [](EditorTest& t) { t.click("NavNext"); }, "1111111001"},
      {"last row", 3, [](EditorTest& t) { t.click("NavLast"); }, "1100111001"},
      {"back at the first row", 3,
       [](EditorTest& t) {
         t.click("NavNext");
         t.click("NavPrior");
       },
       "0011111001"},
      {"only row", 1, [](EditorTest&) {}, "0000111001"},
      {"empty book", 0, [](EditorTest&) {}, "0000101001"},
      {"editing the first row", 3, [](EditorTest& t) { t.click("NavEdit"); }, "0011110111"},
      {"inserting into an empty book", 0, [](EditorTest& t) { t.click("NavInsert"); },
       "1111110111"},
      {"inserting at the first row", 3, [](EditorTest& t) { t.click("NavInsert"); }, "1111110111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The editor of the previous case is destroyed before the next book is made. The file is named
    // after the case, so no case sees the rows of another.
    form.reset();
    openBook(c.rows, QStringLiteral("%1.kqb").arg(QString::fromUtf8(c.what)));
    c.act(*this);
    EXPECT_EQ(navStates(), QString::fromLatin1(c.states));
  }
}

TEST_F(EditorTest, NavigatorIsDisabledWhileTheWindowIsClosed) {
  openBook(2);
  form->close();
  EXPECT_EQ(navStates(), QStringLiteral("0000000000"));
  // QStringList(6) is a list of six empty strings, one for each control, and not a list holding
  // the number 6.
  EXPECT_EQ(shown(), QStringList(6));
}

TEST_F(EditorTest, MovingShowsEachRow) {
  openBook(3);
  click("NavNext");
  EXPECT_EQ(shown(), sampleShown(2));
  click("NavLast");
  EXPECT_EQ(shown(), sampleShown(3));
  // Going back from row 3 of 3 must give row 2, which shows that Last moved the position itself
  // and not just the display.
  click("NavPrior");
  EXPECT_EQ(shown(), sampleShown(2));
  click("NavFirst");
  EXPECT_EQ(shown(), sampleShown(1));
}

TEST_F(EditorTest, UnpostedRowsAreDroppedWhenTheWindowCloses) {
  // The cases cover both unposted states: a new row with and without text, and a stored row that
  // typing alone put into editing.
  const struct {
    const char* what;
    std::function<void(EditorTest&)> act;
  } cases[] = {
      {"inserted, untouched", [](EditorTest& t) { t.click("NavInsert"); }},
      {"inserted, typed",
       [](EditorTest& t) {
         t.click("NavInsert");
         typeText(t.memo("DBMemo1"), QStringLiteral("新しい問題"));
         typeText(t.edit("DBEdit2"), QStringLiteral("答"));
       }},
      {"edited", [](EditorTest& t) { typeText(t.edit("DBEdit3"), QStringLiteral("x")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    const QString path = openBook(2, QStringLiteral("%1.kqb").arg(QString::fromUtf8(c.what)));
    c.act(*this);
    // Checked before closing, so that there is an unposted row to drop. Without it the test could
    // pass on a book nobody had touched.
    EXPECT_NE(state(), TTable::State::Browse);
    form->close();
    EXPECT_EQ(bookRows(path), QList<QStringList>({sampleRow(1), sampleRow(2)}));
    // Dropping happens without a question, even when text was typed.
    EXPECT_TRUE(dialogs.messages().isEmpty());
  }
}

TEST_F(EditorTest, InsertedRowIsStoredWithANewQuestionIdWhenMovingAway) {
  const QString path = openBook(2);
  click("NavInsert");
  EXPECT_EQ(state(), TTable::State::Insert);
  EXPECT_EQ(shown(), QStringList(6)) << "a new row starts empty";
  typeText(memo("DBMemo1"), QStringLiteral("日本の首都は？"));
  typeText(memo("DBMemo2"), QStringLiteral("東京です。"));
  typeText(edit("DBEdit2"), QStringLiteral("東京"));
  typeText(edit("DBEdit3"), QStringLiteral("大阪"));
  typeText(edit("DBEdit4"), QStringLiteral("京都"));
  EXPECT_EQ(edit("DBEdit1")->text(), QString()) << "numbered only when stored";
  // Moving away is what stores the new row here; no post button is pressed. After that the
  // position is on the first row.
  click("NavFirst");

  EXPECT_EQ(state(), TTable::State::Browse);
  EXPECT_EQ(shown(), sampleShown(1));
  // The number 3 follows the two sample rows. The explanation was typed second but is stored last.
  const QStringList stored = row(3, "日本の首都は？", "東京", "大阪", "京都", "東京です。");
  EXPECT_EQ(bookRows(path), QList<QStringList>({sampleRow(1), sampleRow(2), stored}));
  click("NavLast");
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("3"));
}

TEST_F(EditorTest, InsertingStoresTheRowBeingEditedAndDropsAnUntouchedNewRow) {
  const QString path = openBook(2);
  // The file is compared at the end, after three steps: the first insert stores "正答1X", the second
  // drops the blank row begun by the first, and Refresh drops the blank row begun by the second.
  // Two rows must remain, the first with the X.
  typeText(edit("DBEdit2"), QStringLiteral("X"));
  EXPECT_EQ(state(), TTable::State::Edit);
  click("NavInsert");  // stores the edit first
  EXPECT_EQ(state(), TTable::State::Insert);
  click("NavInsert");   // the untouched new row is dropped, another one starts
  click("NavRefresh");  // and that one is dropped too
  EXPECT_EQ(state(), TTable::State::Browse);
  QStringList first = sampleRow(1);
  first[2] += QStringLiteral("X");
  EXPECT_EQ(bookRows(path), QList<QStringList>({first, sampleRow(2)}));
}

TEST_F(EditorTest, EscRestoresTheBoxFromTheRow) {
  const QString path = openBook(2);
  typeText(edit("DBEdit2"), QStringLiteral("違う"));
  // Typed text goes in at the cursor, so it is moved to the end to get "問題1の文追記", the text
  // expected below.
  memo("DBMemo1")->moveCursor(QTextCursor::End);
  typeText(memo("DBMemo1"), QStringLiteral("追記"));
  EXPECT_EQ(state(), TTable::State::Edit);
  EXPECT_EQ(navStates(), QStringLiteral("0011110111"));

  // The row still holds "正答1" while the box shows more, so Esc has something to restore from. The
  // row's state is a separate matter and stays Edit.
  QTest::keyClick(edit("DBEdit2"), Qt::Key_Escape);
  EXPECT_EQ(edit("DBEdit2")->text(), QStringLiteral("正答1"));
  EXPECT_EQ(state(), TTable::State::Edit) << "the row stays in editing";
  EXPECT_EQ(memo("DBMemo1")->toPlainText(), QStringLiteral("問題1の文追記"))
      << "Esc touches only its own box";
  QTest::keyClick(memo("DBMemo1"), Qt::Key_Escape);
  EXPECT_EQ(memo("DBMemo1")->toPlainText(), QStringLiteral("問題1の文"));
  EXPECT_TRUE(form->isVisible()) << "Esc does not close the editor";

  // Moving on would store a changed row. Both boxes are back to the row's own texts, so the file
  // must still equal the samples.
  click("NavNext");  // nothing changed: nothing is written
  EXPECT_EQ(bookRows(path), QList<QStringList>({sampleRow(1), sampleRow(2)}));
  EXPECT_EQ(shown(), sampleShown(2));
}

TEST_F(EditorTest, EscOnThePanelDoesNotCloseTheEditor) {
  openBook(1);
  typeText(edit("DBEdit2"), QStringLiteral("X"));
  // Escape closes a plain QDialog. The key goes to the panel here, where no text box can take it,
  // and the editor must still keep the window open with the edit pending.
  QTest::keyClick(form->findChild<QFrame*>(QStringLiteral("Panel1")), Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(state(), TTable::State::Edit);
}

TEST_F(EditorTest, CancelDropsTheChangesAndPostStoresThem) {
  const QString path = openBook(1);
  typeText(edit("DBEdit4"), QStringLiteral("Z"));
  // Cancel leaves editing and puts the old texts back in one step. The second half then goes the
  // other way, with Edit pressed explicitly before typing.
  click("NavCancel");
  EXPECT_EQ(state(), TTable::State::Browse);
  EXPECT_EQ(shown(), sampleShown(1));

  click("NavEdit");
  EXPECT_EQ(state(), TTable::State::Edit);
  typeText(edit("DBEdit4"), QStringLiteral("Y"));
  click("NavPost");
  EXPECT_EQ(state(), TTable::State::Browse);
  QStringList expected = sampleRow(1);
  // Index 4 of a stored row is the second wrong answer, the column behind DBEdit4.
  expected[4] += QStringLiteral("Y");
  EXPECT_EQ(bookRows(path), QList<QStringList>({expected}));
}

TEST_F(EditorTest, DeleteAsksAndActsOnTheRowAsItStands) {
  // Each case brings the editor into a state, answers the question and names what must follow.
  // rowsLeft speaks of the file, shownAfter of the controls. They differ after an edit that is
  // kept: the file has "正答1" while the box shows "正答1!".
  const struct {
    const char* what;
    std::function<void(EditorTest&)> before;
    BoxButton answer;
    QList<int> rowsLeft;  // sample rows still in the book
    QStringList shownAfter;
    TTable::State stateAfter;
  } cases[] = {
      {"browsing, OK",
       [](EditorTest&) {},
       BoxButton::Ok,
       {2, 3},
       sampleShown(2),
       TTable::State::Browse},
      {"browsing, cancel",
       [](EditorTest&) {},
       BoxButton::Cancel,
       {1, 2, 3},
       sampleShown(1),
       TTable::State::Browse},
      {"edited, OK: deleted without storing the edits",
       [](EditorTest& t) { typeText(t.edit("DBEdit2"), QStringLiteral("!")); },
       BoxButton::Ok,
       {2, 3},
       sampleShown(2),
       TTable::State::Browse},
      {"edited, cancel: still editing",
       [](EditorTest& t) { typeText(t.edit("DBEdit2"), QStringLiteral("!")); },
       BoxButton::Cancel,
       {1, 2, 3},
       {"1", "問題1の文", "解説1", "正答1!", "誤答1A", "誤答1B"},
       TTable::State::Edit},
      {"inserted, OK: only the new row goes",
       [](EditorTest& t) {
         // A new row has not reached the file yet, so OK leaves the three sample rows in place and
         // the display returns to row 1, where the insert began.
         t.click("NavInsert");
         typeText(t.memo("DBMemo1"), QStringLiteral("新"));
       },
       BoxButton::Ok,
       {1, 2, 3},
       sampleShown(1),
       TTable::State::Browse},
      {"inserted, cancel: still inserting",
       [](EditorTest& t) {
         t.click("NavInsert");
         typeText(t.memo("DBMemo1"), QStringLiteral("新"));
       },
       BoxButton::Cancel,
       {1, 2, 3},
       {"", "新", "", "", "", ""},
       TTable::State::Insert},
      {"last row, OK: the previous row is shown",
       [](EditorTest& t) { t.click("NavLast"); },
       BoxButton::Ok,
       {1, 2},
       sampleShown(2),
       TTable::State::Browse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    // Messages pile up over the cases unless cleared, and the check for exactly one question below
    // would fail from the second case on.
    dialogs.clear();
    const QString path = openBook(3, QStringLiteral("%1.kqb").arg(QString::fromUtf8(c.what)));
    c.before(*this);
    // The answer is queued before the click, because the click does not return until the question
    // has been answered.
    dialogs.answerMessage(c.answer);
    click("NavDelete");

    // An ASSERT, since front() on an empty list would be undefined.
    ASSERT_EQ(dialogs.messages().size(), 1);
    const MessageRequest question = dialogs.messages().front();
    EXPECT_EQ(question.caption, QStringLiteral("確認"));
    EXPECT_EQ(question.text, QStringLiteral("レコードを削除してもよいですか？"));
    EXPECT_EQ(question.icon, BoxIcon::Question);
    EXPECT_EQ(question.buttons, QList<BoxButton>({BoxButton::Ok, BoxButton::Cancel}));
    EXPECT_EQ(question.defaultButton, BoxButton::Ok);
    // Closing the box with Escape must count as Cancel, while Enter takes OK, so the two buttons
    // are checked separately.
    EXPECT_EQ(question.escapeButton, BoxButton::Cancel);

    QList<QStringList> expected;
    // Rows are built from their ids, so a case that stored the unfinished "!" by mistake would
    // show up here.
    for (int id : c.rowsLeft) expected << sampleRow(id);
    EXPECT_EQ(bookRows(path), expected);
    EXPECT_EQ(shown(), c.shownAfter);
    EXPECT_EQ(state(), c.stateAfter);
  }
}

TEST_F(EditorTest, DeletingTheOnlyRowLeavesAnEmptyBook) {
  const QString path = openBook(1);
  dialogs.answerMessage(BoxButton::Ok);
  click("NavDelete");
  EXPECT_TRUE(bookRows(path).isEmpty());
  EXPECT_EQ(shown(), QStringList(6));
  // Insert, edit and refresh remain usable in an empty book; there is nothing to move to or
  // delete.
  EXPECT_EQ(navStates(), QStringLiteral("0000101001"));
}

TEST_F(EditorTest, TypingIntoAnEmptyBookStartsANewRow) {
  const QString path = openBook(0);
  EXPECT_EQ(state(), TTable::State::Browse);
  // An empty book counts as browsing. The first key has to start a new row, and doing so must not
  // wipe the box it was typed into.
  typeText(edit("DBEdit2"), QStringLiteral("最初"));
  EXPECT_EQ(state(), TTable::State::Insert);
  EXPECT_EQ(edit("DBEdit2")->text(), QStringLiteral("最初")) << "the typed text is kept";
  typeText(memo("DBMemo1"), QStringLiteral("問"));
  // Both wrong answers are still empty, which makes posting ask first. Yes stores the row as it
  // is; the answer must be queued before the click.
  dialogs.answerMessage(BoxButton::Yes);  // store it without its wrong answers
  click("NavPost");
  EXPECT_EQ(bookRows(path), QList<QStringList>({row(1, "問", "最初", "", "", "")}));
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("1"));
  // With a single row there is still no movement, but delete is now available beside insert, edit
  // and refresh.
  EXPECT_EQ(navStates(), QStringLiteral("0000111001"));
}

TEST_F(EditorTest, EditBoxesTakeAtMostTheirColumnsBytes) {
  openBook(1);
  for (const char* name : {"DBEdit2", "DBEdit3", "DBEdit4"}) {
    SCOPED_TRACE(name);
    TDBEdit* box = edit(name);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // Eleven characters of two bytes make 22. The eleventh is refused by itself and the ten before
    // it stay.
    typeText(box, QString(11, QChar(0x3042)));  // あ × 11
    EXPECT_EQ(box->text(), QString(10, QChar(0x3042))) << "10 full-width characters fill 20 bytes";
    typeText(box, QStringLiteral("a"));
    EXPECT_EQ(box->text().size(), 10) << "not even a half-width character fits";

    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // After 19 single bytes the two-byte character would make 21 and is left out, while the "b"
    // typed after it brings the text to exactly 20.
    typeText(box, QString(19, QLatin1Char('a')) + QStringLiteral("あb"));
    EXPECT_EQ(box->text(), QString(19, QLatin1Char('a')) + QStringLiteral("b"))
        << "a full-width character does not fit in the last byte";
    typeText(box, QStringLiteral("한"));
    EXPECT_EQ(cp932::byteLength(box->text()), 20);
    EXPECT_FALSE(box->text().contains(QStringLiteral("한")));
  }
}

TEST_F(EditorTest, EditBoxRefusesCharactersWithoutAForm) {
  openBook(1);
  TDBEdit* box = edit("DBEdit3");
  // The box is emptied first, so there is room for all three characters. The middle one is then
  // refused for having no CP932 form and not for its length, and typing goes on after it.
  box->clear();
  typeText(box, QStringLiteral("a한b"));
  EXPECT_EQ(box->text(), QStringLiteral("ab"));
}

TEST_F(EditorTest, MemoTakesLineBreaksAndIsCutToItsColumnWhenStored) {
  const QString path = openBook(1);
  TDBMemo* question = memo("DBMemo1");
  question->selectAll();
  // The sample text is removed first so that the byte count below starts at zero.
  QTest::keyClick(question, Qt::Key_Delete);
  typeText(question, QStringLiteral("一行目"));
  QTest::keyClick(question, Qt::Key_Return);
  // 6 + 1 + 97 × 2 = 201 bytes: the last full-width character does not fit.
  const QString second = QString(97, QChar(0x3044));  // い
  typeText(question, second);
  EXPECT_EQ(question->toPlainText(), QStringLiteral("一行目\n") + second)
      << "the memo itself sets no limit";
  click("NavPost");

  // With 96 characters the text takes 6 + 1 + 192 = 199 bytes. The cut falls between characters
  // and never leaves half of one, and the line break counts as one byte.
  const QString stored = bookRows(path).front()[1];
  EXPECT_EQ(stored, QStringLiteral("一行目\n") + QString(96, QChar(0x3044)));
  EXPECT_EQ(question->toPlainText(), stored) << "the memo shows the row as stored";
}

TEST_F(EditorTest, MemoRefusesCharactersWithoutAFormAndSaysWhy) {
  openBook(1);
  TDBMemo* explanation = memo("DBMemo2");
  QStringList reasons;
  // Connected before any typing, so each refusal is counted from the first one on.
  QObject::connect(explanation, &TDBMemo::refused,
                   [&](const QString& reason) { reasons << reason; });
  explanation->moveCursor(QTextCursor::End);
  typeText(explanation, QStringLiteral("x한y"));
  EXPECT_EQ(explanation->toPlainText(), QStringLiteral("解説1xy"));
  ASSERT_EQ(reasons.size(), 1);
  EXPECT_EQ(reasons.front(), cp932::unmappableMessage(U'한'));

  // Pasting differs from typing: one character without a form refuses the whole text, so not even
  // the "z" arrives. It still gives one more reason, which makes two.
  QGuiApplication::clipboard()->setText(QStringLiteral("z한"));
  explanation->paste();
  EXPECT_EQ(explanation->toPlainText(), QStringLiteral("解説1xy"));
  EXPECT_EQ(reasons.size(), 2);
}

TEST_F(EditorTest, EachOpeningShowsTheBookCurrentAtThatMoment) {
  const QString first = data.addBook(QStringLiteral("一冊目.kqb"), sampleQuestions(1));
  // The second book lies in a subfolder, so opening it has to follow the book's folder as well as
  // its name. Its explanation is empty and must show as an empty third text.
  const QString second =
      data.addBook(QStringLiteral("sub/二冊目.kqb"), {{"別の問題", "甲", "乙", "丙", ""}});
  openOn(first);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("編集:一冊目"));
  EXPECT_EQ(shown(), sampleShown(1));
  form->close();

  openOn(second);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("編集:二冊目"));
  EXPECT_EQ(shown(), QStringList({"1", "別の問題", "", "甲", "乙", "丙"}));
  typeText(edit("DBEdit2"), QStringLiteral("乙"));
  click("NavPost");
  form->close();
  EXPECT_EQ(bookRows(second).front()[2], QStringLiteral("甲乙"));
  // The first book is read again at the end to show that the post went to the book opened last.
  EXPECT_EQ(bookRows(first), QList<QStringList>({sampleRow(1)}));
}

// Posting a row that is most likely a mistake asks first: "いいえ" keeps it in
// editing, "はい" stores it as it is; nothing is ever changed silently. Moving
// away from such a row asks the same.
TEST_F(EditorTest, LikelyMistakesAreWarnedOfBeforeTheRowIsStored) {
  const QString path = openBook(2);
  // The box is emptied first, because typed text is added to what it holds and the two answers
  // would not be equal otherwise.
  edit("DBEdit3")->clear();
  typeText(edit("DBEdit3"), sampleRow(1)[2]);  // the first wrong answer = the right one
  // One answer is queued for each attempt. Messages are not cleared in this test, so their number
  // grows from 1 to 2 with the second attempt.
  dialogs.answerMessage(BoxButton::No);
  click("NavPost");
  ASSERT_EQ(dialogs.messages().size(), 1);
  const MessageRequest box = dialogs.messages().front();
  EXPECT_EQ(box.icon, BoxIcon::Question);
  EXPECT_TRUE(box.text.contains(QStringLiteral("正解と誤答1が同じです"))) << box.text.toStdString();
  EXPECT_EQ(state(), TTable::State::Edit);
  EXPECT_EQ(bookRows(path), QList<QStringList>({sampleRow(1), sampleRow(2)}));

  dialogs.answerMessage(BoxButton::No);
  click("NavNext");
  EXPECT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(state(), TTable::State::Edit);
  // The refused move must not change the position: the number is still 1, with the row in editing.
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("1"));

  dialogs.answerMessage(BoxButton::Yes);
  click("NavPost");
  EXPECT_EQ(state(), TTable::State::Browse);
  const QStringList first = sampleRow(1);
  // The right answer appears twice on purpose: Yes stores the doubtful row unchanged, with the
  // first wrong answer equal to the right one.
  EXPECT_EQ(bookRows(path).front(), row(1, first[1], first[2], first[2], first[4], first[5]));
}
