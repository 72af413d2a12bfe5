// The program's first start in a data folder: what it needs, and what the
// word typed in its window makes of it, refusals leaving the folder as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BookPath.h"
#include "DataFolder.h"
#include "FirstRun.h"
#include "FolderTable.h"
#include "MaintenanceWord.h"
#include "QStringPrinter.h"
#include "Settings.h"
#include "StoreError.h"
#include "TSession.h"
#include "TTable.h"
#include "TableLayout.h"

namespace {

using FirstRun::Need;

// Tests that pass a good word or call makeFolder() rest on this one; "other" and kWord + u'x' are
// the words that must not fit it.
const QString kWord = QStringLiteral("hanako-2026");

// Hashing is slow and takes much memory, so the hash is computed on the first call and kept for
// the rest of the run. The returned reference stays valid until the program ends.
const QByteArray& wordHash() {
  static const QByteArray hash = MaintenanceWord::hash(kWord);
  return hash;
}

// The questions the program ships as its sample book, read from the file it
// builds into itself.
QList<DataFolder::Question> shippedSample() {
  // The path is a macro set by the build. A failed open is only recorded, since a function that
  // returns a value cannot use the ASSERT macros, and the caller then gets whatever parsing empty
  // bytes gives.
  QFile file(QStringLiteral(KORUBERA_SAMPLE_QUESTIONS));
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << KORUBERA_SAMPLE_QUESTIONS;
  return DataFolder::parseQuestions(file.readAll(), QStringLiteral("sample_questions.tsv"));
}

// One row is enough for a book to be made. Its last field is a null string, so a question with a
// blank field goes through creation too.
QList<DataFolder::Question> sample() {
  return {{QStringLiteral("日本の首都は？"), QStringLiteral("東京"), QStringLiteral("大阪"),
           QStringLiteral("京都"), QString()}};
}

// Each test gets its own temporary root. The data folder is a subfolder that does not exist until
// makeFolder() or FirstRun::prepare makes it, which lets a test start from nothing.
class FirstRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.isValid()); }

  QString folder() const { return root.filePath(QStringLiteral("data")); }
  QString file(const QString& name) const { return folder() + u'/' + name; }
  QString settingsFile() const { return dataFolderSettingsFile(folder()); }

  // A data folder made under kWord, as `korubera-setup init` makes it.
  void makeFolder() {
    // Tables and settings get the same hash, so a test can delete either side and still have the
    // other to check a typed word against.
    DataFolder::create(folder(), wordHash(), sample());
    Settings(settingsFile()).setWordHash(wordHash());
  }

  // The folder's files and their sizes, to see that nothing changed.
  QStringList listing() const {
    // Hidden files are listed so that leftovers with a leading dot show up, and QDir sorts by
    // name, so two listings can be compared directly. A folder that does not exist gives an empty
    // list, just as an empty one does.
    QStringList entries;
    const QDir dir(folder());
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
      entries.append(QStringLiteral("%1 %2").arg(info.fileName()).arg(info.size()));
    return entries;
  }

  QTemporaryDir root;
};

// What is left of a complete folder before the check, and the answer expected for it.
struct NeedCase {
  QStringList tables;  // shared tables left in the folder
  bool word;           // a word is configured
  Need need;
};

class Needs : public FirstRunTest, public ::testing::WithParamInterface<NeedCase> {};

TEST_P(Needs, FollowFromTheTablesAndTheWord) {
  makeFolder();
  // Starting from a full folder, whatever the case does not keep is deleted. The sample book is
  // not in this list and stays, so the NewFolder case also shows that a folder holding only that
  // book still counts as new.
  for (const QString& name : {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate})
    if (!GetParam().tables.contains(name)) ASSERT_TRUE(QFile::remove(file(name)));
  if (!GetParam().word) ASSERT_TRUE(QFile::remove(settingsFile()));
  EXPECT_EQ(FirstRun::check(folder(), Settings(settingsFile())), GetParam().need);
}

// The sample book is not among these, so a test that removes them all leaves it in place.
const QStringList kAllTables{DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate};

// With all tables or none, the word decides between four answers. With only some of them the
// answer is Nothing whether a word is configured or not: two tables without a word and one table
// with it both give it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Needs,
    ::testing::Values(NeedCase{kAllTables, true, Need::Nothing},
                      NeedCase{{}, false, Need::NewFolder},
                      NeedCase{{}, true, Need::TablesWithKnownWord},
                      NeedCase{kAllTables, false, Need::WordForTables},
                      // Some tables missing: the start-up names the first one.
                      NeedCase{{DataFiles::kUser, DataFiles::kTemplate}, false, Need::Nothing},
                      NeedCase{{DataFiles::kRecord}, true, Need::Nothing}));

// Neither the folder nor its settings file exists here, so the check must cope with both paths
// missing.
TEST_F(FirstRunTest, AFolderThatIsNotThereNeedsMaking) {
  EXPECT_EQ(FirstRun::check(folder(), Settings(settingsFile())), Need::NewFolder);
}

TEST_F(FirstRunTest, ANewWordMakesTheFolderAndIsConfigured) {
  // U+2212 MINUS SIGN is typed where code page 932 has U+FF0D, as at the login.
  const QString typed = QStringLiteral("hanako\u22122026");
  // The assertions below use this spelling, so what prepare stores must fit the word as the login
  // hands it over, not just as it was typed.
  const QString asLoginTakesIt = QStringLiteral("hanako\uFF0D2026");
  Settings settings(settingsFile());
  FirstRun::prepare(Need::NewFolder, folder(), settings, typed, typed, shippedSample());

  EXPECT_TRUE(MaintenanceWord::matches(asLoginTakesIt, settings.wordHash()));
  // The login compares the word's check with the folder's own salt.
  EXPECT_TRUE(MaintenanceWord::hasCheck(settings.storedWord()));
  // Unlike the comparison with the bare hash above, this overload takes the whole stored record,
  // with its salt and check.
  EXPECT_TRUE(MaintenanceWord::matches(asLoginTakesIt, settings.storedWord()));
  // Upper case turns "hanako" into "HANAKO", which is not the word but must be recognised as close
  // to it. That needs the near-word hash, so prepare has to store it along with the word's own.
  EXPECT_EQ(MaintenanceWord::recognise(asLoginTakesIt.toUpper(), settings.storedWord(),
                                       settings.nearWordHash())
                .kind,
            MaintenanceWord::Typed::NearWord);
  EXPECT_EQ(FirstRun::check(folder(), settings), Need::Nothing);
  // The sample book opens with the configured word and holds the sample.
  TSession session;
  // Tables are opened with the word's hash, not the word itself, and it has to be registered
  // before the book is opened.
  session.AddPassword(settings.wordHash());
  FolderTable book =
      FolderTable::atPath(session, file(DataFiles::kSampleBook), FolderTable::Access::ReadOnly);
  QStringList questions;
  for (TTable& table = book.table(); !table.IsEmpty() && !table.Eof(); table.Next())
    questions.append(table.AsString(Col::Question));
  // Fatal on purpose: if the book came out empty, front() below would be undefined.
  ASSERT_EQ(questions.size(), shippedSample().size());
  EXPECT_EQ(questions.front(), shippedSample().front().question);
}

TEST_F(FirstRunTest, TheWordOfTablesWhoseSettingsWereLostIsConfiguredAgain) {
  makeFolder();
  ASSERT_TRUE(QFile::remove(settingsFile()));
  ASSERT_TRUE(QFile::remove(file(DataFiles::kSampleBook)));
  Settings settings(settingsFile());
  // The second entry is empty because only a new folder asks for the word twice; here the tables
  // themselves prove the word, and the empty repeat must not count as a difference.
  FirstRun::prepare(Need::WordForTables, folder(), settings, kWord, QString(), sample());
  EXPECT_EQ(settings.wordHash(), wordHash());
  EXPECT_FALSE(settings.nearWordHash().isEmpty());
  // The sample book is put back, as korubera-setup init does.
  EXPECT_TRUE(QFileInfo::exists(file(DataFiles::kSampleBook)));
}

TEST_F(FirstRunTest, TablesMadeAgainUnderTheConfiguredWord) {
  makeFolder();
  for (const QString& name : kAllTables) ASSERT_TRUE(QFile::remove(file(name)));
  Settings settings(settingsFile());
  // The typed word is checked against the configured hash, which must come out unchanged, and the
  // missing tables are made under it.
  FirstRun::prepare(Need::TablesWithKnownWord, folder(), settings, kWord, QString(), sample());
  EXPECT_EQ(settings.wordHash(), wordHash());
  EXPECT_EQ(FirstRun::check(folder(), settings), Need::Nothing);
}

struct RefusalCase {
  const char* name;
  Need need;
  QString word;
  QString repeated;
  StoreCause cause;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Failures then show the case's name.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public FirstRunTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, LeavesTheFolderAsItWas) {
  const RefusalCase& c = GetParam();
  // Brings the folder into the state that calls for c.need: nothing at all for NewFolder, tables
  // without settings for WordForTables, settings without tables for TablesWithKnownWord. The check
  // below confirms it before anything is tried.
  if (c.need != Need::NewFolder) makeFolder();
  if (c.need == Need::WordForTables) ASSERT_TRUE(QFile::remove(settingsFile()));
  if (c.need == Need::TablesWithKnownWord)
    for (const QString& name : kAllTables) ASSERT_TRUE(QFile::remove(file(name)));
  ASSERT_EQ(FirstRun::check(folder(), Settings(settingsFile())), c.need);
  // Taken after the deletions above, so that only changes made by prepare can show.
  const QStringList before = listing();
  const bool folderExisted = QFileInfo(folder()).isDir();

  Settings settings(settingsFile());
  try {
    FirstRun::prepare(c.need, folder(), settings, c.word, c.repeated, sample());
    ADD_FAILURE() << "the word was taken";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.cause(), c.cause);
  }
  EXPECT_EQ(listing(), before);
  // A missing folder and an empty one give the same listing, so a folder created and left behind
  // would show only here.
  EXPECT_EQ(QFileInfo(folder()).isDir(), folderExisted);
}

// The empty and unencodable words are repeated identically, so they are refused for themselves and
// not for differing. The long one is 128 characters but 256 bytes in code page 932, where あ takes
// two.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"words differ", Need::NewFolder, kWord, kWord + u'x', StoreCause::WordsDiffer},
        RefusalCase{"empty", Need::NewFolder, QString(), QString(), StoreCause::UnusableWord},
        RefusalCase{"no code page 932 form", Need::NewFolder, QStringLiteral("a\U0001F600"),
                    QStringLiteral("a\U0001F600"), StoreCause::UnusableWord},
        RefusalCase{"too long for the login", Need::NewFolder, QString(128, u'あ'),
                    QString(128, u'あ'), StoreCause::UnusableWord},
        RefusalCase{"not the tables' word", Need::WordForTables, QStringLiteral("other"), QString(),
                    StoreCause::WrongWord},
        RefusalCase{"not the configured word", Need::TablesWithKnownWord, QStringLiteral("other"),
                    QString(), StoreCause::WrongWord}));

TEST_F(FirstRunTest, AFailureAfterTheTablesWereMadeRemovesThemAgain) {
  // The settings file cannot be written: its folder is a file.
  QFile blocker(root.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Settings settings(root.filePath(QStringLiteral("blocked/korubera.ini")));
  EXPECT_THROW(FirstRun::prepare(Need::NewFolder, folder(), settings, kWord, kWord, sample()),
               StoreError);
  // The folder did not exist before, so undoing means removing the folder itself and not just its
  // tables; the next check then asks for a new folder again.
  EXPECT_FALSE(QFileInfo::exists(folder()));
  EXPECT_EQ(FirstRun::check(folder(), settings), Need::NewFolder);
}

}  // namespace
