// A book's draw settings kept in its own file: absent in an older book and
// then left alone, written and read back, carried along when the file is
// copied, and a draw table made by hand refused with the file and the cause.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "BookBulk.h"
#include "BookDraw.h"
#include "test_table_fixture.h"

namespace {

class BookDrawTest : public StoreFolder {
 protected:
  void SetUp() override { createBook(QStringLiteral("b.kqb"), 4); }
  QString book() const { return path(QStringLiteral("b.kqb")); }
};

}  // namespace

TEST_F(BookDrawTest, AnOlderBookDrawsEverythingInOrderAndIsLeftAsItWas) {
  const QByteArray before = fileBytes(book());
  EXPECT_EQ(BookDraw::read(book(), session), DrawSettings{});
  EXPECT_EQ(fileBytes(book()), before);
}

TEST_F(BookDrawTest, SettingsAreReadBackAndTravelWithACopiedBook) {
  QTemporaryDir elsewhere;
  for (const DrawSettings settings :
       {DrawSettings{3, false}, DrawSettings{0, true}, DrawSettings{2, true}, DrawSettings{}}) {
    BookDraw::write(book(), session, settings);
    EXPECT_EQ(BookDraw::read(book(), session), settings);

    const QString copy = elsewhere.filePath(QStringLiteral("copy.kqb"));
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(book(), copy));
    EXPECT_EQ(BookDraw::read(copy, session), settings) << settings.count;
    // The copy is still a book whose questions can be read.
    EXPECT_EQ(BookBulk::readRows(copy, session).size(), 4);
  }
}

TEST_F(BookDrawTest, ANegativeCountIsNotStored) {
  const CaughtError error = storeErrorOf([&] { BookDraw::write(book(), session, {-1, false}); });
  EXPECT_EQ(error.cause, StoreCause::BadValue);
  EXPECT_EQ(error.file, book());
  EXPECT_EQ(BookDraw::read(book(), session), DrawSettings{});
}

// Each draw table another program might leave: what the book then refuses
// with, both to the draw settings and to anyone opening the book.
TEST_F(BookDrawTest, AMalformedDrawTableIsRefusedNamingTheFileAndTheCause) {
  struct Case {
    const char* sql;
    StoreCause cause;
    bool bookOpens;  // only the settings are refused; the questions still read
  };
  const Case cases[] = {
      {"CREATE TABLE draw (QuestionCount INTEGER, Shuffled INTEGER)", StoreCause::UnexpectedSchema,
       false},
      {"CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL, "
       "Extra TEXT)",
       StoreCause::UnexpectedSchema, false},
      {"CREATE TABLE drawn (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL)",
       StoreCause::UnexpectedSchema, false},
      {"CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL)",
       StoreCause::BadValue, true},  // no row
      {"CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL);"
       "INSERT INTO draw VALUES (2, 0), (3, 1)",
       StoreCause::BadValue, true},
      {"CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL);"
       "INSERT INTO draw VALUES (-2, 0)",
       StoreCause::BadValue, true},
      {"CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL);"
       "INSERT INTO draw VALUES (2, 2)",
       StoreCause::BadValue, true},
      {"CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL);"
       "INSERT INTO draw VALUES ('many', 0)",
       StoreCause::BadValue, true},
      {"CREATE TABLE draw (QuestionCount INTEGER NOT NULL, Shuffled INTEGER NOT NULL);"
       "INSERT INTO draw VALUES (2.5, 0)",
       StoreCause::BadValue, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    QFile::remove(book());
    createBook(QStringLiteral("b.kqb"), 4);
    RawDb(book()).exec(c.sql);
    const CaughtError error = storeErrorOf([&] { BookDraw::read(book(), session); });
    EXPECT_EQ(error.cause, c.cause);
    EXPECT_EQ(error.file, book());
    EXPECT_TRUE(error.message.contains(book())) << error.message.toStdString();
    if (c.bookOpens)
      EXPECT_EQ(BookBulk::readRows(book(), session).size(), 4);
    else
      EXPECT_EQ(storeErrorOf([&] { BookBulk::readRows(book(), session); }).cause, c.cause);
  }
}
