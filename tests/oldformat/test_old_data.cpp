// The older program's Paradox tables, written here by pxlib, converted into
// this program's books, users and results.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include "BookBulk.h"
#include "OldDataFolder.h"
#include "ParadoxTable.h"
#include "ParadoxWriter.h"
#include "Progress.h"
#include "test_table_fixture.h"

namespace {

using ParadoxWriter::Kind;

// The two times are whole seconds whose parts differ from one another, so a swapped day and month
// or a lost second shows when they are read back, as in 2003-04-05T06:07:08.000.
const QDateTime kFirstDate(QDate(2003, 4, 5), QTime(6, 7, 8));
const QDateTime kSecondDate(QDate(1999, 12, 31), QTime(23, 59, 0));

// Little-endian numbers in a Paradox file's bytes, as its header and block
// headers hold them.
int u16(const QByteArray& bytes, int offset) {
  // The casts to quint8 come first because char may be signed: a byte of 0x80 or more would
  // otherwise extend its sign over the higher bits. The bytes 00 08 give 0x0800, or 2048.
  return quint8(bytes[offset]) | quint8(bytes[offset + 1]) << 8;
}
void setU16(QByteArray& bytes, int offset, int value) {
  // The low byte goes first and anything above 16 bits is dropped: 0xf800 is stored as 00 f8.
  bytes[offset] = char(value & 0xff);
  bytes[offset + 1] = char((value >> 8) & 0xff);
}
void setU32(QByteArray& bytes, int offset, qint64 value) {
  // All four bytes are replaced, so no high byte of the former number is left behind: 1 is stored
  // as 01 00 00 00.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}
// Where the data block `number` (from 1) of a table begins.
int blockStart(const QByteArray& bytes, int number) {
  // The header's own size stands at 0x02 and the block size, in units of 1024 bytes, at 0x05. With
  // a header of 2048 bytes and a size byte of 2, block 3 begins at 2048 + 2 * 2048 = 6144.
  const int headerSize = u16(bytes, 0x02);
  const int blockSize = quint8(bytes[0x05]) * 1024;
  return headerSize + (number - 1) * blockSize;
}
// Where the rows of a table of one data block end (encrypted or not: its
// header is never encrypted).
int endOfRows(const QByteArray& bytes) {
  // The row count has 32 bits and is put together from two halves. Going through quint32 keeps a
  // count with its top bit set from turning negative.
  const qint64 rows = quint32(u16(bytes, 0x06) | u16(bytes, 0x08) << 16);
  // Rows follow the block's 6 byte header, each as long as the row size kept at offset 0: three
  // rows of 50 bytes would end 156 bytes into the block. This holds only while all rows are in
  // block 1.
  return blockStart(bytes, 1) + 6 + int(rows) * u16(bytes, 0x00);
}

// Every row of the old table at `path`.
QList<ParadoxTable::Reader::Row> rowsOf(const QString& path) {
  ParadoxTable::Reader table(path);
  QList<ParadoxTable::Reader::Row> rows;
  NoProgress none;
  table.readRows([&](const ParadoxTable::Reader::Row& row) { rows.append(row); }, none);
  return rows;
}

// Records what a conversion reports, and asks it to stop once `stopAt`
// rows are done.
class RecordedProgress final : public Progress {
 public:
  // The default of -1 never stops the conversion, which leaves a plain recorder.
  explicit RecordedProgress(qint64 stopAt = -1) : stopAt_(stopAt) {}
  void advance(qint64 done, qint64 total) override { steps.append({done, total}); }
  bool cancelled() const override {
    // The answer rests on the last step reported, so nothing is cancelled before the first
    // advance(). With stopAt 14, a last step of 13 goes on and one of 14 stops.
    return stopAt_ >= 0 && !steps.isEmpty() && steps.last().first >= stopAt_;
  }
  // Pairs of rows done and total, in the order they were reported.
  QList<std::pair<qint64, qint64>> steps;

 private:
  qint64 stopAt_;
};

// A data folder (template, users, results) and an old data folder "old"
// beside it.
class OldData : public StoreFolder {
 protected:
  OldData() {
    createTable(u"TableDef.DB"_qs, Layouts::book());
    // 山田 gets UserID 1 here but has 2 in the old user table, where 1 is 鈴木. A conversion that went
    // by number instead of name would give results to the wrong user.
    createTable(u"Kuser.DB"_qs, Layouts::user(),
                {{{Col::UserName, u"山田"_qs}}, {{Col::UserName, u"佐藤"_qs}}});
    createTable(u"Krecord.DB"_qs, Layouts::record());
    QDir(dir.path()).mkdir(u"old"_qs);
  }

  // An empty name gives the old folder itself, which the tests use to remove it whole.
  QString old(const QString& fileName) const { return dir.filePath(u"old/"_qs + fileName); }

  // The rows have gaps in their numbers, and the last number given out, 12, lies above the highest
  // one in use, 9, so a test can tell which of the two the next number follows. The last field of
  // the second row is null, to cover an empty explanation.
  void writeOldBook(const QString& fileName, const QByteArray& password = {}) {
    ParadoxWriter::write(
        old(fileName), ParadoxWriter::bookColumns(),
        {{3, u"表示されるソースは？"_qs, u"～です"_qs, u"①"_qs, u"ｱｲｳ"_qs, u"解説"_qs},
         {5, u"二問目"_qs, u"正"_qs, u"誤"_qs, u"誤り"_qs, QVariant()},
         {9, u"三問目"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        password, 12);
  }

  // The third result belongs to UserID 7, which the user table lacks, so it has no one to go to.
  // The file names differ in case from the new tables' names, so the conversion has to find them
  // all the same.
  void writeOldUsersAndResults() {
    ParadoxWriter::write(old(u"KUSER.DB"_qs), ParadoxWriter::userColumns(),
                         {{1, u"鈴木"_qs}, {2, u"山田"_qs}});
    ParadoxWriter::write(old(u"Krecord.db"_qs), ParadoxWriter::recordColumns(),
                         {{1, u"国語"_qs, 80.5, kFirstDate},
                          {2, u"算数"_qs, 50.0, kSecondDate},
                          {7, u"理科"_qs, 10.0, kFirstDate}});
  }

  // A refused conversion throws instead of returning a report; tests that expect this wrap the
  // call in storeErrorOf().
  OldDataFolder::Report convert() {
    return OldDataFolder::convert(dir.filePath(u"old"_qs), dir.path(), dir.path(), kPassword);
  }

  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a leftover temporary file would show as a difference.
    // Subfolders are not, so changes within "old" do not count.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
      files[name] = fileBytes(path(name));
    return files;
  }
};

TEST_F(OldData, BooksKeepTheirRowsAndNumbersEncryptedOrNot) {
  for (const QByteArray& password : {QByteArray(), QByteArrayLiteral("oldpass")}) {
    SCOPED_TRACE(password.isEmpty() ? "plain" : "encrypted");
    // Both the old book and the converted one must go before the second pass: an existing book is
    // skipped, so the encrypted pass would otherwise check the rows of the plain one.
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
    // The next number follows the 12 in the old header and not the highest row: 13, where counting
    // on from row 9 would give 10.
    EXPECT_EQ(table.AsInteger(Col::QuestionID), 13);
  }
}

TEST_F(OldData, UsersAreMatchedByNameAndResultsFollowThem) {
  writeOldUsersAndResults();
  const OldDataFolder::Report first = convert();
  // 鈴木 is new and becomes user 3, while 山田 is found as user 1. The results of old users 1 and 2
  // therefore move to 3 and 1, and the one of old user 7 is only counted.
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

  // On the second run both names are found, 鈴木 having been added by the first, and the two results
  // are recognised as present, so converting the same folder twice doubles nothing.
  const OldDataFolder::Report again = convert();
  EXPECT_EQ(again.usersAdded, 0);
  EXPECT_EQ(again.usersFound, 2);
  EXPECT_EQ(again.resultsAdded, 0);
  EXPECT_EQ(again.resultsPresent, 2);
  EXPECT_EQ(results.text("SELECT count(*) FROM data"), u"2"_qs);
}

// Results no quiz can have given are left out and counted: a rate outside
// 0 to 100 and a time in the future. A time a few minutes ahead is a clock
// set a little fast, and taken.
TEST_F(OldData, ImplausibleResultsAreLeftOutAndCounted) {
  // Taken before the tables are written, so the result set 60 seconds ahead can only be nearer to
  // the present when it is converted.
  const QDateTime now = QDateTime::currentDateTime();
  ParadoxWriter::write(old(u"KUSER.DB"_qs), ParadoxWriter::userColumns(), {{1, u"山田"_qs}});
  // The first three rows fail by their rate and the next two by their time, which makes the 5 left
  // out. The last two sit exactly on the limits, 100 and 0, and are taken.
  ParadoxWriter::write(old(u"Krecord.db"_qs), ParadoxWriter::recordColumns(),
                       {{1, u"国語"_qs, 1e9, kFirstDate},
                        {1, u"国語"_qs, -50.0, kFirstDate},
                        {1, u"国語"_qs, 100.5, kFirstDate},
                        {1, u"国語"_qs, 70.0, QDateTime(QDate(9999, 12, 31), QTime(0, 0))},
                        {1, u"国語"_qs, 60.0, now.addSecs(3600)},
                        {1, u"国語"_qs, 100.0, now.addSecs(60)},
                        {1, u"国語"_qs, 0.0, kSecondDate}});
  const OldDataFolder::Report report = convert();
  EXPECT_EQ(report.resultsAdded, 2);
  EXPECT_EQ(report.resultsImplausible, 5);
  EXPECT_TRUE(
      OldDataFolder::describe(report).join(u'\n').contains(u"成績 5 件は取り込みませんでした"_qs));
  RawDb results(path(u"Krecord.DB"_qs));
  EXPECT_EQ(results.text("SELECT group_concat(Rate, ' ') FROM data"), u"100 0"_qs);
}

TEST_F(OldData, ExistingBookIsSkippedAndListed) {
  writeOldBook(u"sample.kqb"_qs);
  createBook(u"sample.kqb"_qs, 1);
  // The bytes are compared, and not just the rows, so that even a rewrite with the same content
  // would show.
  const QByteArray before = fileBytes(path(u"sample.kqb"_qs));
  const OldDataFolder::Report report = convert();
  EXPECT_EQ(report.booksSkipped, QStringList{path(u"sample.kqb"_qs)});
  EXPECT_TRUE(report.booksMade.isEmpty());
  EXPECT_EQ(fileBytes(path(u"sample.kqb"_qs)), before);
}

// Damaged and hostile old tables: each is refused in Japanese, naming the
// file and the cause, before anything is written; none makes the reading
// loop (these tests run under a short timeout).
TEST_F(OldData, DamagedOldTableIsNamedAndNothingIsWritten) {
  // `change` gets the bytes of the sound file and returns those to put in its place. An empty
  // `says` is contained in every message, so such a case checks the cause and file but not the
  // wording.
  struct Damage {
    const char* what;
    QString file;
    std::function<QByteArray(QByteArray)> change;
    StoreCause cause;
    QString says = {};
  };
  // A table written afresh in place of the old one.
  const auto table = [this](const QList<ParadoxWriter::Column>& columns,
                            const QList<QVariantList>& rows) {
    // The columns and rows are captured by value because this function runs later, in the loop
    // over the cases, when the arguments of `table` no longer exist.
    return [this, columns, rows](QByteArray) {
      const QString scratch = dir.filePath(u"scratch.db"_qs);
      ParadoxWriter::write(scratch, columns, rows);
      const QByteArray bytes = fileBytes(scratch);
      // The scratch file lies in the data folder, so it has to be gone before the snapshot is
      // taken.
      QFile::remove(scratch);
      return bytes;
    };
  };
  const Damage cases[] = {
      {"block whose next block is itself", u"Krecord.db"_qs,
       [](QByteArray b) {
         // A block begins with the number of the next one. Block 1 naming itself would keep a
         // reader that simply follows the chain going round forever.
         setU16(b, blockStart(b, 1), 1);
         return b;
       },
       StoreCause::Corrupt, u"ブロックのつながりが壊れています"_qs},
      {"next block past the file", u"KUSER.DB"_qs,
       [](QByteArray b) {
         setU16(b, blockStart(b, 1), 40);
         return b;
       },
       StoreCause::Corrupt, u"ブロックのつながりが壊れています"_qs},
      {"header claiming 65535 blocks", u"b.kqb"_qs,
       [](QByteArray b) {
         // The file is far too short for that many blocks, so the claim can be refused by
         // comparing sizes before any block is read.
         setU16(b, 0x0C, 0xffff);
         return b;
       },
       StoreCause::Corrupt, u"途中で切れています"_qs},
      {"header larger than the file", u"b.kqb"_qs,
       [](QByteArray b) {
         setU16(b, 0x02, 0xf800);
         return b;
       },
       StoreCause::Corrupt, u"途中で切れています"_qs},
      {"fewer rows in the header than in the blocks", u"Krecord.db"_qs,
       [](QByteArray b) {
         // The blocks still hold three rows. Trusting the header would silently drop two of them.
         setU32(b, 0x06, 1);
         return b;
       },
       StoreCause::Corrupt, u"見出しでは 1 行"_qs},
      {"code page 1252", u"Krecord.db"_qs,
       [](QByteArray b) {
         setU16(b, 0x6A, 1252);
         return b;
       },
       StoreCause::UnsupportedFormat, u"コードページ 1252"_qs},
      {"code page 865", u"KUSER.DB"_qs,
       [](QByteArray b) {
         setU16(b, 0x6A, 865);
         return b;
       },
       StoreCause::UnsupportedFormat, u"コードページ 865"_qs},
      {"memo question", u"b.kqb"_qs,
       [](QByteArray b) {
         // Each column has two bytes from 0x78 on, its type first, so the second column's type is
         // at 0x7A.
         b[0x78 + 2 * 1] = char(0x0C);  // the type of the second column, Question
         return b;
       },
       StoreCause::UnsupportedColumn, u"列 Question は読み込めない種類 (メモ)"_qs},
      {"two users with one UserID", u"KUSER.DB"_qs,
       table(ParadoxWriter::userColumns(), {{1, u"鈴木"_qs}, {2, u"山田"_qs}, {1, u"佐藤"_qs}}),
       StoreCause::Corrupt, u"1 行目と 3 行目の UserID が同じ 1 です"_qs},
      {"user name with a line break", u"KUSER.DB"_qs,
       table(ParadoxWriter::userColumns(), {{1, u"鈴木"_qs}, {2, u"山田\n太郎"_qs}}),
       StoreCause::Refused, u"2 行目の UserName: 制御文字"_qs},
      {"answer with a control character", u"b.kqb"_qs,
       table(ParadoxWriter::bookColumns(),
             {{1, u"問"_qs, u"正\x01"_qs, u"誤"_qs, u"誤り"_qs, QVariant()}}),
       StoreCause::Refused, u"1 行目の Correct: 制御文字や文字の向きを変える記号 (U+0001)"_qs},
      {"result with an empty UserID", u"Krecord.db"_qs,
       table(ParadoxWriter::recordColumns(),
             {{1, u"国語"_qs, 80.5, kFirstDate}, {QVariant(), u"算数"_qs, 50.0, kSecondDate}}),
       StoreCause::Corrupt, u"2 行目の UserID が整数ではありません"_qs},
      {"book cut inside its rows", u"b.kqb"_qs,
       [](QByteArray b) { return b.left(endOfRows(b) - 1); }, StoreCause::Corrupt},
      {"book cut inside its header", u"b.kqb"_qs, [](QByteArray b) { return b.left(100); },
       StoreCause::Corrupt},
      {"book with a garbled header", u"b.kqb"_qs,
       [](QByteArray b) {
         // Overwrites bytes 0 to 119, which is everything before the column types at 0x78 (120).
         for (int i = 0; i < 120; ++i) b[i] = char(0xA5 ^ i);
         return b;
       },
       StoreCause::NotATable},
      {"row count beyond the blocks", u"Krecord.db"_qs,
       [](QByteArray b) {
         // With the low byte first this reads 0x7fffffff, or 2147483647, the largest number a
         // signed 32-bit count can hold.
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
    // The old folder is built anew for each case, so that exactly one file in it is damaged and
    // the error can only come from that one.
    QDir(old({})).removeRecursively();
    QDir(dir.path()).mkdir(u"old"_qs);
    writeOldBook(u"b.kqb"_qs);
    writeOldUsersAndResults();
    writeBytes(old(d.file), d.change(fileBytes(old(d.file))));
    // Taken after the damage is done, since making some of the damaged tables uses the data folder
    // itself.
    const auto before = snapshot();
    const CaughtError error = storeErrorOf([&] { convert(); });
    EXPECT_EQ(error.cause, d.cause) << error.message.toStdString();
    EXPECT_EQ(error.file, old(d.file));
    EXPECT_TRUE(error.message.contains(d.says)) << error.message.toStdString();
    // pxlib's own English never reaches the user.
    EXPECT_FALSE(error.message.contains(u"could not"_qs, Qt::CaseInsensitive) ||
                 error.message.contains(u"database"_qs, Qt::CaseInsensitive))
        << error.message.toStdString();
    // The other old tables are sound, so this also shows that none of them was converted before
    // the damaged one was found.
    EXPECT_EQ(snapshot(), before);
  }
}

// Old programs often left the last block shorter than a full one. An
// encrypted block decrypts right only whole, and is refused when short.
TEST_F(OldData, ShortLastBlockWithEveryRowIsRead) {
  const auto cutAfterRows = [this](const QString& file) {
    const QByteArray bytes = fileBytes(old(file));
    // Keeps the file up to the end of its last row and drops the unused rest of the block.
    writeBytes(old(file), bytes.left(endOfRows(bytes)));
  };
  writeOldBook(u"b.kqb"_qs);
  writeOldUsersAndResults();
  for (const QString& file : {u"b.kqb"_qs, u"KUSER.DB"_qs, u"Krecord.db"_qs}) cutAfterRows(file);
  const OldDataFolder::Report report = convert();
  EXPECT_EQ(BookBulk::readRows(path(u"b.kqb"_qs), session).size(), 3);
  EXPECT_EQ(report.usersAdded, 1);
  EXPECT_EQ(report.resultsAdded, 2);

  writeOldBook(u"encrypted.kqb"_qs, "oldpass");
  // The cut can be placed in an encrypted table too, as the sizes and row count come from the
  // plain header. The tables of the first half are still in the old folder but were read without
  // trouble, so the error has to name this book.
  cutAfterRows(u"encrypted.kqb"_qs);
  const CaughtError error = storeErrorOf([&] { convert(); });
  EXPECT_EQ(error.cause, StoreCause::Corrupt);
  EXPECT_EQ(error.file, old(u"encrypted.kqb"_qs));
}

TEST_F(OldData, FolderWithoutOldTablesIsRefused) {
  // A file of another kind makes sure that the folder is not simply empty. The error names the
  // folder, as no single file is at fault.
  writeBytes(old(u"readme.txt"_qs), "text");
  const CaughtError error = storeErrorOf([&] { convert(); });
  EXPECT_EQ(error.cause, StoreCause::Missing);
  EXPECT_EQ(error.file, dir.filePath(u"old"_qs));
  EXPECT_TRUE(error.message.contains(u"旧形式の表"_qs)) << error.message.toStdString();
}

TEST_F(OldData, ProgressCountsRowsReadThenWritten) {
  writeOldBook(u"a.kqb"_qs);
  writeOldUsersAndResults();
  RecordedProgress progress;
  OldDataFolder::convert(dir.filePath(u"old"_qs), dir.path(), dir.path(), kPassword, progress);
  // 3 questions, 2 users and 3 results, read and then written.
  ASSERT_FALSE(progress.steps.isEmpty());
  // 3 + 2 + 3 = 8 rows, each counted once when read and once when written, give 16. The result
  // without a user is counted as well; leaving it out of the writing would end at 15.
  EXPECT_EQ(progress.steps.last(), (std::pair<qint64, qint64>(16, 16)));
  for (int i = 1; i < progress.steps.size(); ++i) {
    EXPECT_EQ(progress.steps[i].second, 16);
    // Steps may repeat a number but never go back, and the total stays the same throughout.
    EXPECT_GE(progress.steps[i].first, progress.steps[i - 1].first);
  }
}

TEST_F(OldData, StoppedConversionWritesNothing) {
  const struct {
    const char* when;
    qint64 stopAt;
  } cases[] = {
      {"while the tables are read", 1},
      // 11 rows are read, then the first book's 3 are written.
      {"after the first book is written", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    QDir(old({})).removeRecursively();
    QDir(dir.path()).mkdir(u"old"_qs);
    writeOldBook(u"a.kqb"_qs);
    writeOldBook(u"b.kqb"_qs);
    writeOldUsersAndResults();
    const auto before = snapshot();
    RecordedProgress progress(c.stopAt);
    const CaughtError error = storeErrorOf([&] {
      OldDataFolder::convert(dir.filePath(u"old"_qs), dir.path(), dir.path(), kPassword, progress);
    });
    EXPECT_EQ(error.cause, StoreCause::Cancelled);
    // In the second case a whole book was already written when the stop came, so equal snapshots
    // mean that nothing of it remains in the data folder.
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(OldData, OldTableWithoutABookColumnIsRefused) {
  // The file is a sound Paradox table with a book's name but a user table's columns, so only a
  // look at the columns can refuse it.
  ParadoxWriter::write(old(u"x.kqb"_qs), ParadoxWriter::userColumns(), {{1, u"a"_qs}});
  const CaughtError error = storeErrorOf([&] { convert(); });
  EXPECT_EQ(error.cause, StoreCause::MissingColumn);
  EXPECT_EQ(error.file, old(u"x.kqb"_qs));
}

TEST_F(OldData, ReaderGivesEveryKindOfValue) {
  writeOldUsersAndResults();
  ParadoxTable::Reader table(old(u"Krecord.db"_qs));
  // The columns come in the table's order, and the values of a row stand at the same indexes.
  EXPECT_EQ(table.columns(), (QStringList{u"UserID"_qs, u"BookName"_qs, u"Rate"_qs, u"EDate"_qs}));
  EXPECT_EQ(table.rowCount(), 3);
  const QList<ParadoxTable::Reader::Row> rows = rowsOf(old(u"Krecord.db"_qs));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0],
            (QList<QVariant>{QVariant::fromValue(qint64(1)), u"国語"_qs, 80.5, kFirstDate}));
}

// An empty field (all bytes zero) is empty, whatever its kind; pxlib alone
// reads an empty integer or date as the smallest integer.
TEST_F(OldData, EmptyFieldsAreEmpty) {
  // The second row guards the other side: 0.0 is a value and must not be taken for an empty field,
  // and -7 has to keep its sign.
  ParadoxWriter::write(old(u"t.db"_qs),
                       {{u"N"_qs, Kind::Long},
                        {u"D"_qs, Kind::Date},
                        {u"R"_qs, Kind::Number},
                        {u"T"_qs, Kind::Timestamp},
                        {u"S"_qs, Kind::Alpha, 10}},
                       {{QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                        {-7, QDate(2001, 2, 3), 0.0, kFirstDate, u"a"_qs}});
  const QList<ParadoxTable::Reader::Row> rows = rowsOf(old(u"t.db"_qs));
  ASSERT_EQ(rows.size(), 2);
  for (int c = 0; c < 5; ++c)
    EXPECT_TRUE(rows[0][c].isNull()) << c << " " << rows[0][c].toString().toStdString();
  EXPECT_EQ(rows[1], (QList<QVariant>{QVariant::fromValue(qint64(-7)), QDate(2001, 2, 3), 0.0,
                                      kFirstDate, u"a"_qs}));
}

}  // namespace
