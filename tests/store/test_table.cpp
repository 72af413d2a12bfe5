// The table cursor: moving, reading, inserting, editing, deleting and keyed
// search, on small tables made in a fresh folder.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include "test_table_fixture.h"

namespace {

class TableTest : public StoreFolder {
 protected:
  // Opens `fileName` in a table owned by the test.
  TTable& open(const QString& fileName, bool readOnly = false, const QString& indexName = {}) {
    // Held by pointer, so the returned reference stays valid when the vector grows, as in tests
    // that keep a reader and a writer open together.
    tables_.push_back(std::make_unique<TTable>(database));
    TTable& table = *tables_.back();
    table.TableName = fileName;
    table.ReadOnly = readOnly;
    table.IndexName = indexName;
    table.Open();
    return table;
  }

  // Every value of `column` in the table's order, read by a fresh cursor.
  QStringList column(const QString& fileName, const QString& name, const QString& indexName = {}) {
    // A cursor of its own sees what is stored, not the pending values of a row that another cursor
    // is still editing.
    TTable table(database);
    table.TableName = fileName;
    table.ReadOnly = true;
    table.IndexName = indexName;
    table.Open();
    QStringList values;
    // Eof turns true only when Next is called on the last row, so the loop takes that row in
    // before it ends.
    for (; !table.Eof(); table.Next())
      if (!table.IsEmpty()) values << table.AsString(name);
    return values;
  }

  const QString book = QStringLiteral("Book.kqb");
  const QString users = QStringLiteral("Kuser.DB");
  const QString records = QStringLiteral("Krecord.DB");

 private:
  // Members of the derived class are destroyed before those of the base, so the tables go while
  // the database and session they use still exist.
  std::vector<std::unique_ptr<TTable>> tables_;
};

TEST_F(TableTest, AnEmptyTableIsAtEndAtOnce) {
  createBook(book, 0);
  TTable& table = open(book);
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.Bof());
  EXPECT_FALSE(table.Value(Col::Question).isValid());
  // Moving in an empty table must do nothing and raise nothing, while Delete, which needs a row,
  // fails with NoRow.
  table.Next();
  table.Prior();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(storeErrorOf([&] { table.Delete(); }).cause, StoreCause::NoRow);
}

TEST_F(TableTest, EofTurnsTrueOnlyWhenNextIsCalledOnTheLastRow) {
  createBook(book, 3);
  TTable& table = open(book, true);
  EXPECT_EQ(table.FieldNames(), QStringList({Col::QuestionID, Col::Question, Col::Correct,
                                             Col::Mistake1, Col::Mistake2, Col::CorrectAnswer}));
  EXPECT_FALSE(table.IsEmpty());
  EXPECT_FALSE(table.Eof());
  EXPECT_FALSE(table.Bof());
  // Columns can be read by position or by name. Position 0 is QuestionID and 1 is Question, the
  // order that FieldNames gives.
  EXPECT_EQ(table.AsInteger(0), 1);
  EXPECT_EQ(table.AsString(1), QStringLiteral("Q1"));
  table.Next();
  table.Next();
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q3"));
  EXPECT_FALSE(table.Eof()) << "standing on the last row is not the end yet";
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q3")) << "values stay the last row's";

  // At the end the cursor still stands on row 3, so one Prior goes to Q2 and not back to Q3.
  table.Prior();
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q2"));
  table.Prior();
  EXPECT_FALSE(table.Bof());
  // The mirror of Eof: reaching Q1 does not make Bof true, but a further Prior on Q1 does, and the
  // values stay those of Q1.
  table.Prior();
  EXPECT_TRUE(table.Bof());
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q1"));

  table.Last();
  EXPECT_FALSE(table.Bof());
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.AsInteger(Col::QuestionID), 3);
  table.Next();
  EXPECT_TRUE(table.Eof());
  table.First();
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.AsInteger(Col::QuestionID), 1);
}

TEST_F(TableTest, OneRowReachesEndWithTheFirstNext) {
  createBook(book, 1);
  TTable& table = open(book, true);
  EXPECT_FALSE(table.Eof());
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.AsString(Col::Correct), QStringLiteral("C1"));
}

TEST_F(TableTest, PostAssignsTheAutoIncrementValueAndStoresTheRowAtOnce) {
  createBook(book, 0);
  TTable& table = open(book);
  table.Insert();
  EXPECT_EQ(table.state(), TTable::State::Insert);
  EXPECT_FALSE(table.Modified());
  table.SetField(Col::Question, QStringLiteral("日本の首都は"));
  table.SetField(Col::Correct, QStringLiteral("東京"));
  EXPECT_TRUE(table.Modified());
  // The number is given by Post, so a row being inserted has none yet.
  EXPECT_FALSE(table.Value(Col::QuestionID).isValid());
  table.Post();
  EXPECT_EQ(table.state(), TTable::State::Browse);
  EXPECT_EQ(table.AsInteger(Col::QuestionID), 1);
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("日本の首都は"));
  EXPECT_FALSE(table.Eof());
  EXPECT_FALSE(table.IsEmpty());

  // Seen by any other reader as soon as Post returns.
  EXPECT_EQ(column(book, Col::Correct), QStringList{QStringLiteral("東京")});
  // Setting an auto-increment column is refused even when the number is free, as 9 is here.
  EXPECT_EQ(storeErrorOf([&] {
              table.Insert();
              table.SetField(Col::QuestionID, 9);
            }).cause,
            StoreCause::AutoIncrement);
}

TEST_F(TableTest, NumbersOfDeletedRowsAreNeverGivenAgain) {
  createBook(book, 3);
  {
    TTable& table = open(book);
    table.Last();
    // Row 3 goes and the highest number left is 2, yet the next row gets 4 below, not 3.
    table.Delete();
    EXPECT_EQ(table.AsInteger(Col::QuestionID), 2) << "deleting the last row moves to the previous";
    table.Insert();
    table.SetField(Col::Question, QStringLiteral("new"));
    table.Post();
    EXPECT_EQ(table.AsInteger(Col::QuestionID), 4);
    // The table belongs to the fixture, so the end of the block doesn't close it. The reopened
    // table must give 5 after row 4 is deleted, which shows that the last number used is kept in
    // the file and not in the cursor.
    table.Close();
  }
  TTable& reopened = open(book);
  reopened.Last();
  reopened.Delete();
  // Posting straight after Insert stores a row with no values set, and it still uses up a number.
  reopened.Insert();
  reopened.Post();
  EXPECT_EQ(reopened.AsInteger(Col::QuestionID), 5);
}

TEST_F(TableTest, DeleteMovesToTheNextRowOrThePreviousOne) {
  createBook(book, 3);
  TTable& table = open(book);
  table.Next();
  // From rows 1, 2 and 3 this removes 2 and lands on Q3. The next Delete has no row after it and
  // falls back to Q1, and the last one leaves the table empty.
  table.Delete();
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q3"));
  table.Delete();
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q1"));
  EXPECT_FALSE(table.Eof());
  table.Delete();
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(column(book, Col::Question).isEmpty());
}

TEST_F(TableTest, EditPostUpdatesTheRowAndCancelDropsTheChange) {
  createBook(book, 3);
  TTable& table = open(book);
  table.Next();
  table.Edit();
  // Row 2 already holds C2, so Modified compares values and doesn't just note that SetField was
  // called.
  table.SetField(Col::Correct, QStringLiteral("C2"));
  EXPECT_FALSE(table.Modified()) << "the same value is no change";
  table.SetField(Col::Correct, QStringLiteral("正解"));
  EXPECT_TRUE(table.Modified());
  EXPECT_EQ(table.AsString(Col::Correct), QStringLiteral("正解"));
  table.Post();
  EXPECT_EQ(table.AsInteger(Col::QuestionID), 2);
  EXPECT_EQ(column(book, Col::Correct),
            QStringList({QStringLiteral("C1"), QStringLiteral("正解"), QStringLiteral("C3")}));

  // Comparing the bytes of the whole file shows that Cancel wrote nothing at all, not merely that
  // the old value can be read again.
  const QByteArray before = fileBytes(path(book));
  table.Edit();
  table.SetField(Col::Correct, QStringLiteral("やめる"));
  table.Cancel();
  EXPECT_EQ(table.state(), TTable::State::Browse);
  EXPECT_EQ(table.AsString(Col::Correct), QStringLiteral("正解"));
  EXPECT_EQ(fileBytes(path(book)), before);

  // Moving on from a changed row stores it, as a navigator expects.
  table.Edit();
  table.SetField(Col::Mistake1, QStringLiteral("誤り"));
  table.Next();
  EXPECT_EQ(column(book, Col::Mistake1),
            QStringList({QStringLiteral("M1"), QStringLiteral("誤り"), QStringLiteral("M3")}));
}

TEST_F(TableTest, ClosingDropsARowThatWasNotPosted) {
  createBook(book, 1);
  {
    TTable& table = open(book);
    table.Insert();
    table.SetField(Col::Question, QStringLiteral("never posted"));
    table.Close();
    EXPECT_FALSE(table.Active());
  }
  {
    // This table is a local one, so its destructor runs with the edit pending. Like Close, it must
    // drop the row and not store it.
    TTable table(database);
    table.TableName = book;
    table.Open();
    table.Edit();
    table.SetField(Col::Question, QStringLiteral("edited, not posted"));
  }  // destroyed while editing
  EXPECT_EQ(column(book, Col::Question), QStringList{QStringLiteral("Q1")});
}

TEST_F(TableTest, TextIsCutToItsCapacityAtACharacterBoundary) {
  createBook(book, 0);
  TTable& table = open(book);
  // In code page 932 a kana or kanji takes two bytes and a half-width katakana one. Eleven kana
  // are 22 bytes and are cut to ten. With a leading "a", ten kana make 21 bytes, and cutting at 20
  // would split the last, so nine stay, 19 bytes in all. "007" and "1e3" must stay text and not
  // turn into 7 and 1000.
  const struct {
    QString given;
    QString stored;  // in Correct, 20 bytes of code page 932
  } cases[] = {
      {QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("abcdefghijklmnopqrst")},
      {QStringLiteral("あいうえおかきくけこさ"), QStringLiteral("あいうえおかきくけこ")},
      {QStringLiteral("aあいうえおかきくけこ"), QStringLiteral("aあいうえおかきくけ")},
      {QStringLiteral("ｱｲｳｴｵｶｷｸｹｺｱｲｳｴｵｶｷｸｹｺｱ"), QStringLiteral("ｱｲｳｴｵｶｷｸｹｺｱｲｳｴｵｶｷｸｹｺ")},
      {QStringLiteral("007"), QStringLiteral("007")},
      {QStringLiteral("1e3"), QStringLiteral("1e3")},
  };
  for (const auto& c : cases) {
    table.Insert();
    table.SetField(Col::Correct, c.given);
    table.Post();
    EXPECT_EQ(table.AsString(Col::Correct), c.stored);
  }
  QStringList expected;
  for (const auto& c : cases) expected << c.stored;
  EXPECT_EQ(column(book, Col::Correct), expected);
}

TEST_F(TableTest, TextWithoutACodePage932FormIsRefused) {
  createBook(book, 0);
  TTable& table = open(book);
  table.Insert();
  table.SetField(Col::Question, QStringLiteral("ok"));
  // The kanji before the emoji do have a form in the code page, but the value is refused as a
  // whole and no part of it is stored.
  const CaughtError error =
      storeErrorOf([&] { table.SetField(Col::Correct, QStringLiteral("絵文字😀")); });
  EXPECT_EQ(error.file, path(book));
  EXPECT_EQ(error.cause, StoreCause::Unmappable);
  // A refused value doesn't end the insert. The field stays unset, and the row can still be posted
  // with its other values.
  EXPECT_EQ(table.state(), TTable::State::Insert);
  EXPECT_FALSE(table.Value(Col::Correct).isValid());
  table.Post();
  EXPECT_EQ(column(book, Col::Question), QStringList{QStringLiteral("ok")});
}

TEST_F(TableTest, ReadOnlyTablesRefuseEveryWrite) {
  createBook(book, 2);
  const QByteArray before = fileBytes(path(book));
  TTable& table = open(book, true);
  // Post is missing here because a row can't reach it: Insert and Edit are refused first and the
  // state stays Browse.
  const std::function<void()> writes[] = {[&] { table.Insert(); }, [&] { table.Edit(); },
                                          [&] { table.Delete(); }};
  for (const auto& write : writes) {
    const CaughtError error = storeErrorOf(write);
    EXPECT_EQ(error.file, path(book));
    EXPECT_EQ(error.cause, StoreCause::ReadOnlyTable) << error.message.toStdString();
    EXPECT_EQ(table.state(), TTable::State::Browse);
  }
  table.Close();
  EXPECT_EQ(fileBytes(path(book)), before);
}

TEST_F(TableTest, NumbersAndDateTimesKeepTheirKind) {
  createTable(records, Layouts::record());
  const QDateTime when(QDate(2024, 5, 1), QTime(9, 30, 15, 250));
  TTable& table = open(records);
  table.Insert();
  table.SetField(Col::UserID, 7);
  table.SetField(Col::BookName, QStringLiteral("歴史"));
  table.SetField(Col::Rate, 75.0);
  table.SetField(Col::EDate, when);
  table.Post();
  // A whole number such as 75.0 must come back as a double and not as an integer.
  EXPECT_EQ(table.Value(Col::Rate).typeId(), QMetaType::Double);
  EXPECT_DOUBLE_EQ(table.AsFloat(Col::Rate), 75.0);
  EXPECT_EQ(table.AsInteger(Col::UserID), 7);
  EXPECT_EQ(table.AsDateTime(Col::EDate), when);
  // The raw text shows the stored form: ISO date and time with the 250 milliseconds and no time
  // zone.
  EXPECT_EQ(RawDb(path(records)).text("SELECT EDate FROM data"),
            QStringLiteral("2024-05-01T09:30:15.250"));

  table.Edit();
  for (const auto& [column, value] : {std::pair{Col::Rate, QStringLiteral("many")},
                                      std::pair{Col::EDate, QStringLiteral("yesterday")}}) {
    const CaughtError error = storeErrorOf([&] { table.SetField(column, value); });
    EXPECT_EQ(error.cause, StoreCause::BadValue);
    EXPECT_TRUE(error.message.contains(column)) << error.message.toStdString();
  }
  // Text that reads as a number is accepted for a number column, while "many" above is refused.
  table.SetField(Col::Rate, QStringLiteral("66.7"));
  table.Post();
  EXPECT_DOUBLE_EQ(table.AsFloat(Col::Rate), 66.7);
}

TEST_F(TableTest, KeyedSearchOnTheIndexFindsOrLeavesTheCursor) {
  // The third name is eleven characters or 22 bytes, so it is stored without its last character.
  // This is why two longer or shorter keys below find it.
  createTable(users, Layouts::user(),
              {{{Col::UserName, QStringLiteral("佐藤")}},
               {{Col::UserName, QStringLiteral("Suzuki")}},
               {{Col::UserName, QStringLiteral("あいうえおかきくけこ一")}}});
  TTable& table = open(users, false, QStringLiteral("UserName"));
  const struct {
    QString key;
    qint64 userId;  // 0: not found
  } cases[] = {
      {QStringLiteral("Suzuki"), 2},
      {QStringLiteral("佐藤"), 1},
      {QStringLiteral("suzuki"), 0},  // case matters
      {QStringLiteral("佐"), 0},
      // Both are cut to their first 20 bytes, so they are one name.
      {QStringLiteral("あいうえおかきくけこ二三"), 3},
      {QStringLiteral("あいうえおかきくけこ"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    table.First();  // "Suzuki", the first name in byte order
    table.SetKey();
    table.SetKeyField(Col::UserName, c.key);
    EXPECT_EQ(table.GotoKey(), c.userId != 0);
    // A failed search must leave the cursor where First put it, on "Suzuki" with UserID 2. A part
    // of a name, such as the first character of user 1, is no match.
    EXPECT_EQ(table.AsInteger(Col::UserID), c.userId != 0 ? c.userId : 2);
  }
  table.SetKey();
  // With the UserName index chosen, UserID is no part of the key, even though it numbers the rows.
  EXPECT_EQ(storeErrorOf([&] { table.SetKeyField(Col::UserID, 1); }).cause, StoreCause::NotAKey);
}

TEST_F(TableTest, KeyedSearchWithoutIndexUsesThePrimaryKey) {
  createBook(book, 3);
  TTable& table = open(book, true);
  table.SetKey();
  // No index name was given, so the key is QuestionID. The failed search for 9 further down must
  // leave the cursor on Q2.
  table.SetKeyField(Col::QuestionID, 2);
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q2"));
  table.SetKey();
  table.SetKeyField(Col::QuestionID, 9);
  EXPECT_FALSE(table.GotoKey());
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q2"));
}

TEST_F(TableTest, IndexOrderWalksByKeyThenByRowWithEmptyKeysFirst) {
  createTable(users, Layouts::user(),
              {{{Col::UserName, QStringLiteral("c")}},
               {{Col::UserName, QStringLiteral("a")}},
               {},
               {{Col::UserName, QStringLiteral("b")}},
               {{Col::UserName, QStringLiteral("a")}},
               {}});
  // Rows 3 and 6 have no name and come first, then the two "a" rows 2 and 5, then "b" in 4 and "c"
  // in 1. Equal keys follow the row number.
  EXPECT_EQ(column(users, Col::UserID, QStringLiteral("UserName")),
            QStringList({"3", "6", "2", "5", "4", "1"}));
  TTable& table = open(users, true, QStringLiteral("UserName"));
  table.Last();
  QStringList backwards;
  // Works because Bof turns true only when Prior is called on the first row, so row 3 is still
  // collected. The result must be the exact reverse of the forward order, equal keys included.
  for (; !table.Bof(); table.Prior()) backwards << table.AsString(Col::UserID);
  EXPECT_EQ(backwards, QStringList({"1", "4", "5", "2", "6", "3"}));
}

TEST_F(TableTest, AnOpenReaderDoesNotHoldUpAWriter) {
  createBook(book, 3);
  TTable& reader = open(book, true);
  reader.Next();
  TTable& writer = open(book);
  writer.Insert();
  writer.SetField(Col::Question, QStringLiteral("Q4"));
  writer.Post();  // would wait and fail if the reader kept a read lock
  // The reader stood on Q2 when Q4 was stored. Two steps bring it to Q3 and Q4, so it doesn't walk
  // a list of rows fixed when it was opened.
  reader.Next();
  reader.Next();
  EXPECT_EQ(reader.AsString(Col::Question), QStringLiteral("Q4"));
}

// Two editors on one row: the second Post must not silently revert what the
// first one stored.
TEST_F(TableTest, PostRefusesARowThatAnotherEditorChangedOrDeletedSinceItWasRead) {
  const struct {
    const char* name;
    const char* otherWrite;  // what the other program does to row 2
    // The second case changes a column that this editor never touches and must be refused too, so
    // Post has to notice changes beyond the fields it writes.
    StoreCause cause;
    QStringList afterwards;  // Question of every row once refused
    QString shown;           // the row shown after Cancel and Refresh
  } cases[] = {
      {"changed",
       "UPDATE data SET Question = 'theirs' WHERE rowid = 2",
       StoreCause::RowChanged,
       {"Q1", "theirs", "Q3"},
       QStringLiteral("theirs")},
      {"changed in a column not edited here",
       "UPDATE data SET CorrectAnswer = NULL WHERE rowid = 2",
       StoreCause::RowChanged,
       {"Q1", "Q2", "Q3"},
       QStringLiteral("Q2")},
      {"deleted",
       "DELETE FROM data WHERE rowid = 2",
       StoreCause::RowDeleted,
       {"Q1", "Q3"},
       QStringLiteral("Q3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path(book));
    createBook(book, 3);
    TTable& mine = open(book);
    mine.Next();
    mine.Edit();
    mine.SetField(Col::Question, QStringLiteral("mine"));

    // The connection is a temporary that closes at the end of this statement, so Post meets a
    // changed row and not a lock.
    RawDb(path(book)).exec(c.otherWrite);
    const CaughtError error = storeErrorOf([&] { mine.Post(); });
    EXPECT_EQ(error.cause, c.cause) << error.message.toStdString();
    EXPECT_EQ(error.file, path(book));
    // After the refusal the table is still in Edit with the typed text, so the user loses nothing
    // until Cancel is called.
    EXPECT_EQ(mine.state(), TTable::State::Edit);
    EXPECT_EQ(mine.AsString(Col::Question), QStringLiteral("mine"));
    EXPECT_EQ(column(book, Col::Question), c.afterwards);

    mine.Cancel();
    // Refresh reads the row again. Where row 2 was deleted, the cursor ends on the one that
    // followed it, Q3.
    mine.Refresh();
    EXPECT_EQ(mine.AsString(Col::Question), c.shown);
    // Read afresh, the row takes the change.
    mine.Edit();
    mine.SetField(Col::Mistake1, QStringLiteral("again"));
    mine.Post();
    EXPECT_EQ(mine.AsString(Col::Mistake1), QStringLiteral("again"));
    // The fixture keeps the table alive, and the next case removes and remakes the file, so it is
    // closed here.
    mine.Close();
  }
}

TEST_F(TableTest, PostStoresAnEditedRowWithEmptyValuesAndFractions) {
  // The first row has no BookName and no EDate, and its rate is 66.7. The check for changes by
  // others must take empty values and fractions as unchanged, or these posts would be refused.
  createTable(records, Layouts::record(),
              {{{Col::UserID, 1}, {Col::Rate, 66.7}},
               {{Col::UserID, 2}, {Col::BookName, QStringLiteral("本")}, {Col::Rate, 50.0}}});
  TTable& table = open(records);
  for (int row = 0; row < 2; ++row, table.Next()) {
    table.Edit();
    table.SetField(Col::UserID, 10 + row);
    table.Post();
  }
  EXPECT_EQ(column(records, Col::UserID), QStringList({"10", "11"}));
}

TEST_F(TableTest, AFailedPostOrDeleteLeavesRowAndStateAsTheyWere) {
  createBook(book, 2);
  TTable& table = open(book);
  const QByteArray before = fileBytes(path(book));
  {
    // Another program holds the write lock past the busy timeout.
    RawDb other(path(book));
    // Takes the write lock at once but still lets others read, so the table can show its rows
    // while its writes fail.
    other.exec("BEGIN IMMEDIATE");
    table.Insert();
    table.SetField(Col::Question, QStringLiteral("pending"));
    CaughtError error = storeErrorOf([&] { table.Post(); });
    EXPECT_EQ(error.file, path(book));
    EXPECT_EQ(error.cause, StoreCause::Busy) << error.message.toStdString();
    EXPECT_EQ(table.state(), TTable::State::Insert);
    EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("pending"));
    table.Cancel();

    // Cancel has put the cursor back on Q1. A Delete that fails must not move it on as a
    // successful one does.
    error = storeErrorOf([&] { table.Delete(); });
    EXPECT_EQ(error.cause, StoreCause::Busy) << error.message.toStdString();
    EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q1"));
    other.exec("ROLLBACK");
  }
  EXPECT_EQ(fileBytes(path(book)), before);
  // With the lock released, the same insert goes through on the same open table, so the failure
  // has left nothing behind that blocks it.
  table.Insert();
  table.SetField(Col::Question, QStringLiteral("pending"));
  table.Post();
  EXPECT_EQ(column(book, Col::Question),
            QStringList({QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("pending")}));
}

}  // namespace
