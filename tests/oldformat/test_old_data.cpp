// The older program's Paradox tables, written here by pxlib, converted into
// this program's books, users and results.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include "BookBulk.h"
#include "OldDataFolder.h"
#include "ParadoxTable.h"
#include "ParadoxWriter.h"
#include "test_table_fixture.h"

namespace {

using ParadoxWriter::Kind;

const QDateTime kFirstDate(QDate(2003, 4, 5), QTime(6, 7, 8));
const QDateTime kSecondDate(QDate(1999, 12, 31), QTime(23, 59, 0));

// A data folder (template, users, results) and an old data folder "old"
// beside it.
class OldData : public StoreFolder {
 protected:
  OldData() {
    createTable(u"TableDef.DB"_qs, Layouts::book());
    createTable(u"Kuser.DB"_qs, Layouts::user(),
                {{{Col::UserName, u"山田"_qs}}, {{Col::UserName, u"佐藤"_qs}}});
    createTable(u"Krecord.DB"_qs, Layouts::record());
    QDir(dir.path()).mkdir(u"old"_qs);
  }

  QString old(const QString& fileName) const { return dir.filePath(u"old/"_qs + fileName); }

  void writeOldBook(const QString& fileName, const QByteArray& password = {}) {
    ParadoxWriter::write(
        old(fileName), ParadoxWriter::bookColumns(),
        {{3, u"表示されるソースは？"_qs, u"～です"_qs, u"①"_qs, u"ｱｲｳ"_qs, u"解説"_qs},
         {5, u"二問目"_qs, u"正"_qs, u"誤"_qs, u"誤り"_qs, QVariant()},
         {9, u"三問目"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        password, 12);
  }

  void writeOldUsersAndResults() {
    ParadoxWriter::write(old(u"KUSER.DB"_qs), ParadoxWriter::userColumns(),
                         {{1, u"鈴木"_qs}, {2, u"山田"_qs}});
    ParadoxWriter::write(old(u"Krecord.db"_qs), ParadoxWriter::recordColumns(),
                         {{1, u"国語"_qs, 80.5, kFirstDate},
                          {2, u"算数"_qs, 50.0, kSecondDate},
                          {7, u"理科"_qs, 10.0, kFirstDate}});
  }

  OldDataFolder::Report convert() {
    return OldDataFolder::convert(dir.filePath(u"old"_qs), dir.path(), dir.path(), kPassword);
  }

  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
      files[name] = fileBytes(path(name));
    return files;
  }
};

TEST_F(OldData, BooksKeepTheirRowsAndNumbersEncryptedOrNot) {
  for (const QByteArray& password : {QByteArray(), QByteArrayLiteral("oldpass")}) {
    SCOPED_TRACE(password.isEmpty() ? "plain" : "encrypted");
    QFile::remove(old(u"国語.kqb"_qs));
    QFile::remove(path(u"国語.kqb"_qs));
    writeOldBook(u"国語.kqb"_qs, password);
    convert();
    const QList<BookBulk::Row> rows = BookBulk::readRows(path(u"国語.kqb"_qs), session);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].id, 3);
    EXPECT_EQ(rows[0].question, (BookQuestion::Question{u"表示されるソースは？"_qs, u"～です"_qs,
                                                        u"①"_qs, u"ｱｲｳ"_qs, u"解説"_qs}));
    EXPECT_EQ(rows[1].id, 5);
    EXPECT_EQ(rows[1].question.explanation, u""_qs);
    EXPECT_EQ(rows[2].id, 9);

    // Numbers the old table gave out (up to 12) are never given again.
    TTable table(database);
    table.TableName = u"国語.kqb"_qs;
    table.Open();
    table.Insert();
    table.SetField(Col::Question, u"新しい問題"_qs);
    table.Post();
    EXPECT_EQ(table.AsInteger(Col::QuestionID), 13);
  }
}

TEST_F(OldData, UsersAreMatchedByNameAndResultsFollowThem) {
  writeOldUsersAndResults();
  const OldDataFolder::Report first = convert();
  EXPECT_EQ(first.usersAdded, 1);
  EXPECT_EQ(first.usersFound, 1);
  EXPECT_EQ(first.resultsAdded, 2);
  EXPECT_EQ(first.resultsWithoutUser, 1);

  RawDb users(path(u"Kuser.DB"_qs));
  EXPECT_EQ(users.text("SELECT group_concat(UserID || ':' || UserName, ' ') FROM data"),
            u"1:山田 2:佐藤 3:鈴木"_qs);
  RawDb results(path(u"Krecord.DB"_qs));
  EXPECT_EQ(results.text("SELECT group_concat(UserID || ',' || BookName || ',' || Rate || ',' || "
                         "EDate, ' / ') FROM data"),
            u"3,国語,80.5,2003-04-05T06:07:08.000 / 1,算数,50,1999-12-31T23:59:00.000"_qs);

  const OldDataFolder::Report again = convert();
  EXPECT_EQ(again.usersAdded, 0);
  EXPECT_EQ(again.usersFound, 2);
  EXPECT_EQ(again.resultsAdded, 0);
  EXPECT_EQ(again.resultsPresent, 2);
  EXPECT_EQ(results.text("SELECT count(*) FROM data"), u"2"_qs);
}

TEST_F(OldData, ExistingBookIsSkippedAndListed) {
  writeOldBook(u"sample.kqb"_qs);
  createBook(u"sample.kqb"_qs, 1);
  const QByteArray before = fileBytes(path(u"sample.kqb"_qs));
  const OldDataFolder::Report report = convert();
  EXPECT_EQ(report.booksSkipped, QStringList{path(u"sample.kqb"_qs)});
  EXPECT_TRUE(report.booksMade.isEmpty());
  EXPECT_EQ(fileBytes(path(u"sample.kqb"_qs)), before);
}

TEST_F(OldData, DamagedOldTableIsNamedAndNothingIsWritten) {
  struct Damage {
    const char* what;
    QString file;
    std::function<QByteArray(QByteArray)> change;
    StoreCause cause;
  };
  const Damage cases[] = {
      {"book cut short", u"b.kqb"_qs, [](QByteArray b) { return b.left(3000); },
       StoreCause::Corrupt},
      {"book cut inside its header", u"b.kqb"_qs, [](QByteArray b) { return b.left(100); },
       StoreCause::Corrupt},
      {"book with a garbled header", u"b.kqb"_qs,
       [](QByteArray b) {
         for (int i = 0; i < 120; ++i) b[i] = char(0xA5 ^ i);
         return b;
       },
       StoreCause::NotATable},
      {"row count beyond the blocks", u"Krecord.db"_qs,
       [](QByteArray b) {
         b[6] = b[7] = b[8] = char(0xff);
         b[9] = char(0x7f);
         return b;
       },
       StoreCause::Corrupt},
      {"no Paradox at all", u"KUSER.DB"_qs, [](QByteArray) { return QByteArray("CSV,text\n"); },
       StoreCause::NotATable},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    QDir(old({})).removeRecursively();
    QDir(dir.path()).mkdir(u"old"_qs);
    writeOldBook(u"b.kqb"_qs);
    writeOldUsersAndResults();
    writeBytes(old(d.file), d.change(fileBytes(old(d.file))));
    const auto before = snapshot();
    const CaughtError error = storeErrorOf([&] { convert(); });
    EXPECT_EQ(error.cause, d.cause) << error.message.toStdString();
    EXPECT_EQ(error.file, old(d.file));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(OldData, OldTableWithoutABookColumnIsRefused) {
  ParadoxWriter::write(old(u"x.kqb"_qs), ParadoxWriter::userColumns(), {{1, u"a"_qs}});
  const CaughtError error = storeErrorOf([&] { convert(); });
  EXPECT_EQ(error.cause, StoreCause::MissingColumn);
  EXPECT_EQ(error.file, old(u"x.kqb"_qs));
}

TEST_F(OldData, ReaderGivesEveryKindOfValue) {
  writeOldUsersAndResults();
  const ParadoxTable::Table table = ParadoxTable::read(old(u"Krecord.db"_qs));
  EXPECT_EQ(table.columns, (QStringList{u"UserID"_qs, u"BookName"_qs, u"Rate"_qs, u"EDate"_qs}));
  ASSERT_EQ(table.rows.size(), 3);
  EXPECT_EQ(table.rows[0],
            (QList<QVariant>{QVariant::fromValue(qint64(1)), u"国語"_qs, 80.5, kFirstDate}));
}

}  // namespace
