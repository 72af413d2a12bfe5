/*
 * Runs the making and re-protecting of a data folder against real table files in a temporary
 * folder. Question text is parsed into Question rows, DataFolder::create stores them in a
 * password-protected book beside the other tables, and readBook opens the result again to compare
 * it with what went in. The tests of the word change start from such a folder, plus a settings
 * file holding the word's hash and a copy of the book outside the folder. Failures are expected as
 * StoreError, and after them the tests look at the files on disk for what was changed or left
 * behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../failures/Tmpfs.h"
#include "BookPath.h"
#include "DataFolder.h"
#include "FolderTable.h"
#include "MaintenanceWord.h"
#include "QStringPrinter.h"
#include "Settings.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "WordChange.h"

namespace DataFolder {
// Has to be in the namespace of Question, where gtest finds it by argument-dependent lookup;
// without it a mismatch would be printed as raw bytes.
void PrintTo(const Question& q, std::ostream* os) {
  *os << '{'
      << QStringList{q.question, q.correct, q.mistake1, q.mistake2, q.explanation}
             .join(u'|')
             .toStdString()
      << '}';
}
}  // namespace DataFolder

namespace {

using DataFolder::Question;

// Table passwords need not be real word hashes where no word is checked.
const QByteArray kPassword = "0123456789abcdef-test-password";

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Questions of the book file at `path`, read through a session holding
// `passwords`; throws StoreError when it does not open.
QList<Question> readBook(const QString& path, const QList<QByteArray>& passwords) {
  // A new session for each read, so that passwords added for an earlier file cannot open this one.
  TSession session;
  for (const QByteArray& password : passwords) session.AddPassword(password);
  FolderTable opened = FolderTable::atPath(session, path, FolderTable::Access::ReadOnly);
  TTable& table = opened.table();
  QList<Question> questions;
  for (qint64 id = 1; !table.IsEmpty() && !table.Eof(); table.Next(), ++id) {
    // The ids must run from 1 without gaps in the order the table is read. A mismatch is recorded
    // as a failure but the reading goes on, so the caller's comparison is still made.
    EXPECT_EQ(table.AsInteger(Col::QuestionID), id);
    // The column CorrectAnswer holds the explanation; the right choice is in Correct.
    questions.append({table.AsString(Col::Question), table.AsString(Col::Correct),
                      table.AsString(Col::Mistake1), table.AsString(Col::Mistake2),
                      table.AsString(Col::CorrectAnswer)});
  }
  return questions;
}

// Any StoreError counts as not opening, whatever its cause, so a false result says the password is
// wrong only where the file is known to be sound.
bool opensWith(const QString& path, const QByteArray& password) {
  try {
    readBook(path, {password});
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

// If the file cannot be read, parseQuestions gets empty text and refuses it for its missing
// header, so the tests fail instead of working with no questions.
QList<Question> shippedQuestions() {
  return DataFolder::parseQuestions(readAll(QStringLiteral(KORUBERA_SAMPLE_QUESTIONS)),
                                    QStringLiteral("sample_questions.tsv"));
}

// One question with an explanation and one without, so that both forms go through the parser and
// the tables.
const QList<Question> kFew = {
    {u"日本で一番高い山は？"_qs, u"富士山"_qs, u"北岳"_qs, u"槍ヶ岳"_qs, u"3776メートルです。"_qs},
    {u"水の化学式は？"_qs, u"H2O"_qs, u"CO2"_qs, u"O2"_qs, QString()},
};

// ---------------------------------------------------------------------------
// The sample questions text

TEST(SampleQuestions, ParsesTabSeparatedLinesAfterTheHeader) {
  // CR LF line ends, a blank line and an empty explanation.
  const QByteArray text = QStringLiteral(
                              "Question\tCorrect\tMistake1\tMistake2\tCorrectAnswer\r\n"
                              "日本で一番高い山は？\t富士山\t北岳\t槍ヶ岳\t3776メートルです。\r\n"
                              "\n"
                              "水の化学式は？\tH2O\tCO2\tO2\t\n")
                              .toUtf8();
  // Qt compares a null and an empty QString as equal, so the empty last column matches the
  // QString() in kFew.
  EXPECT_EQ(DataFolder::parseQuestions(text, u"q.tsv"_qs), kFew);
}

TEST(SampleQuestions, ShippedFileFitsTheBookColumns) {
  // Parsing is itself the check of the column sizes, as it throws for a text that is too long.
  const QList<Question> questions = shippedQuestions();
  EXPECT_GE(questions.size(), 12);
  int withExplanation = 0;
  for (const Question& q : questions) withExplanation += q.explanation.isEmpty() ? 0 : 1;
  // Both kinds of question must occur, with explanations in the majority: of 12 questions, 7 to 11
  // may have one.
  EXPECT_GT(withExplanation, questions.size() / 2);
  EXPECT_LT(withExplanation, questions.size());
}

TEST(SampleQuestions, BadLinesAreRefusedWithFileAndLine) {
  const QByteArray header = "Question\tCorrect\tMistake1\tMistake2\tCorrectAnswer\n";
  const QByteArray good = "Q?\tA\tB\tC\tD\n";
  const QByteArray emoji = QString::fromUcs4(U"😀").toUtf8();
  // Kana count as two bytes each, as in code page 932, and not as the three they take in UTF-8: 10
  // * 2 + 1 = 21, though this array is 31 bytes long.
  const QByteArray twentyOne = QStringLiteral("あいうえおかきくけこa").toUtf8();  // 21 bytes
  struct {
    QByteArray text;
    QString where;
    QString cause;
  } cases[] = {
      {"Question\tCorrect\tMistake1\tMistake2\n" + good, u"1 行目"_qs, u"見出し"_qs},
      {QByteArray(), u"1 行目"_qs, u"見出し"_qs},
      {header + good + "Q?\tA\tB\tC\n", u"3 行目"_qs, u"列が 4 個"_qs},
      {header + "Q?\tA\tB\tC\tD\tE\n", u"2 行目"_qs, u"列が 6 個"_qs},
      {header + "Q?\t\tB\tC\tD\n", u"2 行目"_qs, u"Correct が空"_qs},
      {header + "Q?\t" + twentyOne + "\tB\tC\tD\n", u"2 行目"_qs, u"Correct が 21 バイト"_qs},
      {header + "Q?\tA\tB\tC\t" + QByteArray(51, 'x') + "\n", u"2 行目"_qs,
       u"CorrectAnswer が 51 バイト"_qs},
      {header + QByteArray(201, 'q') + "\tA\tB\tC\tD\n", u"2 行目"_qs,
       u"Question が 201 バイト"_qs},
      {header + "Q?\tA\t" + emoji + "\tC\tD\n", u"2 行目"_qs, u"U+1F600"_qs},
      {header, QString(), u"問題がひとつもありません"_qs},
      {header + "Q\x82\tA\tB\tC\tD\n", QString(), u"UTF-8"_qs},
  };
  for (const auto& c : cases) {
    try {
      DataFolder::parseQuestions(c.text, u"q.tsv"_qs);
      ADD_FAILURE() << "accepted: " << c.text.toStdString();
    } catch (const StoreError& e) {
      EXPECT_TRUE(e.message().startsWith(u"q.tsv "_qs)) << e.what();
      EXPECT_TRUE(e.message().contains(c.where)) << e.what();
      EXPECT_TRUE(e.message().contains(c.cause)) << e.what();
    }
  }
  // Exactly at the capacities is fine.
  const QByteArray full = QByteArray(200, 'q') + "\t" +
                          QStringLiteral("あいうえおかきくけこ").toUtf8() + "\tB\tC\t" +
                          QByteArray(50, 'x') + "\n";
  // The three long columns hold 200, 10 * 2 = 20 and 50 bytes, each one byte less than in the
  // refused cases above.
  EXPECT_EQ(DataFolder::parseQuestions(header + full, u"q.tsv"_qs).size(), 1);
}

TEST(MaintenanceWordRules, WordsTheLoginCannotTakeAreRefused) {
  EXPECT_NO_THROW(DataFolder::requireUsableWord(u"kanri 保守"_qs));
  EXPECT_NO_THROW(DataFolder::requireUsableWord(QString(127, u'x') + u"あ"_qs));  // 255 bytes
  // The long word is 128 kana, which take 256 bytes at two bytes each.
  const QString refused[] = {QString(), u"a"_qs + QString::fromUcs4(U"😀"), QString(128, u'あ')};
  for (const QString& word : refused)
    EXPECT_THROW(DataFolder::requireUsableWord(word), StoreError) << word.toStdString();
}

// ---------------------------------------------------------------------------
// Creating a data folder

class DataFolderTest : public testing::Test {
 protected:
  // The name is not ASCII, so the tests that use this folder cover such paths as well.
  QString folder() const { return dir_.filePath(u"データ"_qs); }  // not there yet
  QString file(const QString& name) const { return folder() + u'/' + name; }

  QTemporaryDir dir_;
};

TEST_F(DataFolderTest, CreatesTheFourTables) {
  const QList<Question> sample = shippedQuestions();
  // The result lists the full paths of the files that were made, in the order record, user,
  // template, sample book.
  const QStringList created = DataFolder::create(folder(), kPassword, sample);
  const QStringList expected = {file(DataFiles::kRecord), file(DataFiles::kUser),
                                file(DataFiles::kTemplate), file(DataFiles::kSampleBook)};
  EXPECT_EQ(created, expected);
  // Hidden files are counted too, because the temporary names used while a table is made begin
  // with a dot.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 4)
      << QDir(folder()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();

  EXPECT_EQ(readBook(file(DataFiles::kSampleBook), {kPassword}), sample);
  EXPECT_TRUE(readBook(file(DataFiles::kTemplate), {kPassword}).isEmpty());
  for (const QString& name : {DataFiles::kSampleBook, DataFiles::kTemplate}) {
    EXPECT_FALSE(opensWith(file(name), QByteArray())) << name.toStdString();
    EXPECT_FALSE(opensWith(file(name), "another password")) << name.toStdString();
  }

  // The record and user tables must open without a password, so this session is given none.
  TSession noPassword;
  TDatabase db(noPassword);
  db.setPath(folder());
  db.Open();
  for (const QString& name : {DataFiles::kRecord, DataFiles::kUser}) {
    TTable table(db);
    table.TableName = name;
    table.ReadOnly = true;
    ASSERT_NO_THROW(table.Open()) << name.toStdString();
    EXPECT_TRUE(table.IsEmpty());
  }
  TTable user(db);
  user.TableName = DataFiles::kUser;
  // Opening by this index shows that the user table was made with it.
  user.IndexName = Col::UserName;
  EXPECT_NO_THROW(user.Open());
}

TEST_F(DataFolderTest, ExistingFilesAreLeftAsTheyAre) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  TableFile::create(file(u"kuser.db"_qs), Layouts::user());  // another letter case
  TSession session;
  TDatabase db(session);
  db.setPath(folder());
  db.Open();
  {
    TTable user(db);
    user.TableName = DataFiles::kUser;
    user.Open();
    user.Insert();
    user.SetField(Col::UserName, u"山田"_qs);
    user.Post();
  }
  // Taken after the row is posted, so that a table replaced by an empty one would be noticed.
  const QByteArray userBytes = readAll(file(u"kuser.db"_qs));

  const QStringList created = DataFolder::create(folder(), kPassword, kFew);
  EXPECT_FALSE(created.contains(file(DataFiles::kUser)));
  EXPECT_EQ(created.size(), 3);
  EXPECT_FALSE(QFileInfo::exists(file(DataFiles::kUser))) << "kuser.db is that table";
  EXPECT_EQ(readAll(file(u"kuser.db"_qs)), userBytes);

  QMap<QString, QByteArray> before;
  for (const QString& name : QDir(folder()).entryList(QDir::Files))
    before[name] = readAll(file(name));
  // The second run gets other questions on purpose: had it written the book again, kFew would no
  // longer be in it.
  EXPECT_TRUE(DataFolder::create(folder(), kPassword, shippedQuestions()).isEmpty());
  for (const QString& name : QDir(folder()).entryList(QDir::Files))
    EXPECT_EQ(readAll(file(name)), before.value(name)) << name.toStdString();
  EXPECT_EQ(readBook(file(DataFiles::kSampleBook), {kPassword}), kFew);
}

TEST_F(DataFolderTest, ProtectedFilesOfAnotherWordStopTheCreation) {
  DataFolder::create(folder(), kPassword, kFew);
  // With the record table gone the next run has something to make, so the test can tell that the
  // password of the existing files is checked before anything is created.
  ASSERT_TRUE(QFile::remove(file(DataFiles::kRecord)));
  EXPECT_THROW(DataFolder::create(folder(), "another password", kFew), StoreError);
  EXPECT_FALSE(QFileInfo::exists(file(DataFiles::kRecord))) << "nothing is created";
}

TEST_F(DataFolderTest, FailedSampleBookLeavesNothingBehind) {
  QList<Question> bad = kFew;
  // The emoji has no place in the tables' encoding; it comes in the third question, after two that
  // are fine.
  bad.append({u"顔文字"_qs + QString::fromUcs4(U"😀"), u"A"_qs, u"B"_qs, u"C"_qs, QString()});
  EXPECT_THROW(DataFolder::create(folder(), kPassword, bad), StoreError);
  const QStringList left = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
  // Other tables may remain from the failed run, as each is whole by itself. What must not remain
  // is the book or a temporary file.
  EXPECT_FALSE(left.contains(DataFiles::kSampleBook));
  for (const QString& name : left) EXPECT_FALSE(name.contains(u".part"_qs)) << name.toStdString();

  // The next run makes the book.
  DataFolder::create(folder(), kPassword, kFew);
  EXPECT_EQ(readBook(file(DataFiles::kSampleBook), {kPassword}), kFew);
}

// A run killed while making a table leaves it only under its temporary name
// (with its journal); the next run removes that and makes the table whole.
TEST_F(DataFolderTest, LeftoversOfAKilledRunAreRemoved) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  const QStringList leftovers = {u".Krecord.DB.part"_qs, u".Krecord.DB.part-journal"_qs,
                                 u".TableDef.DB.part"_qs, u".サンプル問題集.kqb.part"_qs};
  for (const QString& name : leftovers) {
    QFile leftover(file(name));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  }
  // All four are reported as made, so a file under a temporary name does not count as an existing
  // table.
  EXPECT_EQ(DataFolder::create(folder(), kPassword, kFew).size(), 4);
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate,
                         DataFiles::kSampleBook}));
  EXPECT_TRUE(readBook(file(DataFiles::kTemplate), {kPassword}).isEmpty());
  EXPECT_EQ(readBook(file(DataFiles::kSampleBook), {kPassword}), kFew);
}

// ---------------------------------------------------------------------------
// Changing the maintenance word

class ChangeWordTest : public DataFolderTest {
 protected:
  // The folder is created first, since the settings file lies in it and the book is copied from
  // it. The tables and the settings have to hold the same hash, or changeWord would be tested on a
  // folder that does not fit its word.
  void SetUp() override {
    DataFolder::create(folder(), oldHash(), kFew);
    settings_.setWordHash(oldHash());
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(u"books"_qs)));
    ASSERT_TRUE(QFile::copy(file(DataFiles::kSampleBook), book()));
  }
  // Computed once and shared, so that the tables, the settings and the later comparisons all use
  // the same bytes.
  static const QByteArray& oldHash() {
    static const QByteArray hash = MaintenanceWord::hash(u"furui-kotoba"_qs);
    return hash;
  }
  QString book() const { return dir_.filePath(u"books/歴史.kqb"_qs); }
  // In the order changeWord reports them: the template and the sample book, which it finds in the
  // folder itself, then the books it was given.
  QStringList protectedFiles() const {
    return {file(DataFiles::kTemplate), file(DataFiles::kSampleBook), book()};
  }

  // Initialized after the base class, so dir_ already exists here.
  Settings settings_{dir_.filePath(u"データ/korubera.ini"_qs)};
};

TEST_F(ChangeWordTest, ReprotectsTemplateSampleAndBooks) {
  // The book is passed twice but must be changed and reported once; a second pass would meet a
  // file that no longer opens with the old hash.
  const QStringList changed = DataFolder::changeWord(folder(), settings_, u"furui-kotoba"_qs,
                                                     u"atarashii"_qs, {book(), book()});
  EXPECT_EQ(changed, protectedFiles());
  const QByteArray newHash = settings_.wordHash();
  EXPECT_NE(newHash, oldHash());
  for (const QString& path : protectedFiles()) {
    EXPECT_TRUE(opensWith(path, newHash)) << path.toStdString();
    EXPECT_FALSE(opensWith(path, oldHash())) << path.toStdString();
  }
  EXPECT_EQ(readBook(book(), {newHash}), kFew);
  EXPECT_TRUE(MaintenanceWord::matches(u"atarashii"_qs, newHash));
}

TEST_F(ChangeWordTest, WrongCurrentWordChangesNothing) {
  const QByteArray settingsBefore = readAll(settings_.filePath());
  // The word differs only in its capital F, so this also shows that letter case matters.
  EXPECT_THROW(
      DataFolder::changeWord(folder(), settings_, u"Furui-kotoba"_qs, u"atarashii"_qs, {book()}),
      StoreError);
  EXPECT_EQ(readAll(settings_.filePath()), settingsBefore);
  for (const QString& path : protectedFiles()) EXPECT_TRUE(opensWith(path, oldHash()));
}

TEST_F(ChangeWordTest, BookOfAnotherWordStopsTheChangeBeforeAnyFile) {
  const QString foreign = dir_.filePath(u"books/foreign.kqb"_qs);
  TableFile::create(foreign, Layouts::book(), "another password");
  const QString missing = dir_.filePath(u"books/missing.kqb"_qs);
  // The good book stands before the stranger in the list. A change that went file by file would
  // have reached it before failing, so its old password proves that every file is checked first.
  for (const QString& stranger : {foreign, missing}) {
    EXPECT_THROW(DataFolder::changeWord(folder(), settings_, u"furui-kotoba"_qs, u"atarashii"_qs,
                                        {book(), stranger}),
                 StoreError);
    EXPECT_EQ(settings_.wordHash(), oldHash());
    for (const QString& path : protectedFiles()) EXPECT_TRUE(opensWith(path, oldHash()));
  }
  // Trying to open the missing book must not create it.
  EXPECT_FALSE(QFileInfo::exists(missing));
}

// The settings cannot take the new hash after every table was changed (their
// disk is full): every table goes back to the old word, the settings keep
// it, and no record of the change is left.
TEST_F(ChangeWordTest, SettingsThatCannotBeWrittenPutEveryTableBack) {
  Tmpfs tmpfs(dir_.filePath(u"mnt"_qs), 256 * 1024);
  if (!tmpfs.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.error().toStdString() << ")";
  // Only the settings are on the tmpfs. The tables stay on the ordinary file system, so they can
  // be changed and put back while the settings cannot be written.
  Settings settings(QDir(tmpfs.path()).filePath(u"korubera.ini"_qs));
  // The old hash has to be stored before the file system is filled, as there is no room for it
  // afterwards.
  settings.setWordHash(oldHash());
  const QByteArray settingsBefore = readAll(settings.filePath());
  ASSERT_TRUE(tmpfs.fill());

  // Caught by hand and not with EXPECT_THROW, because the cause and the file of the error are
  // checked: it must name the settings file and not one of the tables.
  try {
    DataFolder::changeWord(folder(), settings, u"furui-kotoba"_qs, u"atarashii"_qs, {book()});
    ADD_FAILURE() << "changed without storing the new hash";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.cause(), StoreCause::Unwritable);
    EXPECT_EQ(error.file(), settings.filePath());
  }
  EXPECT_EQ(readAll(settings.filePath()), settingsBefore);
  for (const QString& path : protectedFiles())
    EXPECT_TRUE(opensWith(path, oldHash())) << path.toStdString();
  EXPECT_FALSE(QFileInfo::exists(WordChange::recordPath(folder())));
  // The four tables and the korubera.ini that SetUp wrote make five; a temporary file or a journal
  // left by the way back would be a sixth.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 5)
      << QDir(folder()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}

}  // namespace
