// Table files: what opens, what is refused (and left untouched), creation,
// protection, case-insensitive names and recovery after an interrupted write.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <optional>
#include <thread>

#include "TableConnection.h"
#include "test_table_fixture.h"

namespace {

// One way in which a file can be unfit to open. TableFileOpen calls make for a path in its fresh
// folder, then expects each opening to fail with this cause and to change nothing on disk.
struct BadFile {
  const char* name;
  // Makes the file at `path`; may change the session's passwords.
  std::function<void(const QString& path, TSession& session)> make;
  StoreCause cause;
};

// GoogleTest finds this by its name and prints the case name for a failing parameter in place of
// its raw bytes.
void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.name; }

// A valid book with enough rows to span several pages.
void makeBook(const QString& path) {
  // The rows are added by plain SQL in one statement, where i counts from 1 to 300. The file has
  // to be large enough that cutting it in half loses pages of rows.
  TableFile::create(path, Layouts::book(), kPassword);
  RawDb db(path);
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO data (Question, Correct, Mistake1, Mistake2, CorrectAnswer) "
      "SELECT printf('question %d with some words to fill the page', i), 'c', 'm', 'n', 'a' "
      "FROM n");
}

void truncateTo(const QString& path, qint64 size) {
  QFile file(path);
  ASSERT_TRUE(file.resize(size));
}

// The bytes of a regular file; nothing for a FIFO, which would block a reader.
QByteArray regularFileBytes(const QString& path) {
  // isFile() follows symbolic links, so a link to a FIFO gives no bytes either, and neither does a
  // folder or a missing file.
  return QFileInfo(path).isFile() ? fileBytes(path) : QByteArray();
}

void makeFifo(const QString& path) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Leaves the table at `path` as a power cut in the middle of a write leaves
// it: pages of unfinished rows in the file and the journal that undoes them
// beside it.
void interruptWrite(const QString& path) {
  QTemporaryDir crash;
  const QString file = crash.filePath(QStringLiteral("table"));
  {
    // A writer whose tiny cache forces changed pages into the file before it
    // commits; the copy taken at that moment is what a power cut leaves.
    RawDb writer(path);
    // With room for two pages in its cache, SQLite must write changed pages into the file during
    // the long insert below, after saving the old ones in the journal.
    writer.exec("PRAGMA cache_size=2; BEGIN IMMEDIATE");
    writer.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO data (Question) SELECT printf('unfinished %d', i) FROM n");
    // Both copies have to be taken while the transaction is open. The ROLLBACK that follows
    // restores the original file and removes its journal.
    ASSERT_TRUE(QFile::copy(path, file));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("-journal"), file + QStringLiteral("-journal")));
    writer.exec("ROLLBACK");
  }
  for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
    // QFile::copy() doesn't overwrite, so the old file goes first. The writer's connection is
    // closed by now, which leaves no lock on the table: the journal looks like that of a dead
    // program.
    QFile::remove(path + suffix);
    ASSERT_TRUE(QFile::copy(file + suffix, path + suffix));
  }
  // An empty journal would undo nothing, and tests built on this helper would pass without any
  // recovery.
  ASSERT_GT(QFileInfo(path + QStringLiteral("-journal")).size(), 0);
}

// The list is built on first use inside the function, so it is ready when the test suite below is
// registered during static initialization.
const QList<BadFile>& badFiles() {
  static const QList<BadFile> cases{
      {"missing", [](const QString&, TSession&) {}, StoreCause::Missing},
      {"not_sqlite",
       [](const QString& path, TSession&) {
         // The line has 24 bytes, so the file has 4800. That is far more than an SQLite header,
         // and the refusal comes from the content, not the size.
         writeBytes(path, QByteArray("Paradox? No, just text.\n").repeated(200));
       },
       StoreCause::NotATable},
      {"zero_bytes", [](const QString& path, TSession&) { writeBytes(path, {}); },
       StoreCause::NotATable},
      {"truncated_half",
       [](const QString& path, TSession&) {
         makeBook(path);
         // The header survives in the first half, so the file still passes for a table but holds
         // fewer pages than it should. That makes it Corrupt.
         truncateTo(path, QFileInfo(path).size() / 2);
       },
       StoreCause::Corrupt},
      {"truncated_header",
       [](const QString& path, TSession&) {
         makeBook(path);
         // An SQLite header has 100 bytes. With 60 left, the file can't be told to be a database
         // at all, hence NotATable and not Corrupt.
         truncateTo(path, 60);
       },
       StoreCause::NotATable},
      {"other_programs_sqlite",
       [](const QString& path, TSession&) {
         RawDb db(path);
         // A sound database with a table named data, but without the application id that marks the
         // program's own files.
         db.exec("CREATE TABLE data (QuestionID INTEGER PRIMARY KEY, Question TEXT)");
       },
       StoreCause::NotATable},
      {"folder", [](const QString& path, TSession&) { QDir().mkpath(path); }, StoreCause::IsFolder},
      {"protected_without_password",
       [](const QString& path, TSession& session) {
         makeBook(path);
         // An empty session replaces the one of the fixture, which knows the right password. The
         // next case adds a wrong one, and the two must give different causes.
         session = TSession();
       },
       StoreCause::NoPassword},
      {"protected_wrong_password",
       [](const QString& path, TSession& session) {
         makeBook(path);
         session = TSession();
         session.AddPassword("not-the-password");
       },
       StoreCause::WrongPassword},
      {"no_data_table",
       [](const QString& path, TSession&) {
         RawDb db(path);
         // The marks in the header are those that makeFirstFormat sets, so the file gets past them
         // and is refused for having no table named data.
         db.exec(
             "PRAGMA application_id=1263686722; PRAGMA user_version=1; "
             "CREATE TABLE questions (QuestionID INTEGER PRIMARY KEY AUTOINCREMENT)");
       },
       StoreCause::NotATable},
      {"unknown_column_kind",
       [](const QString& path, TSession&) {
         RawDb db(path);
         db.exec(
             "PRAGMA application_id=1263686722; PRAGMA user_version=1; "
             "CREATE TABLE data (QuestionID INTEGER PRIMARY KEY AUTOINCREMENT, Picture BLOB)");
       },
       StoreCause::UnsupportedColumn},
      {"newer_format",
       [](const QString& path, TSession&) {
         makeBook(path);
         // Nothing but the version number changes. The content is still a good book, so the number
         // alone must stop the opening.
         RawDb(path).exec("PRAGMA user_version=7");
       },
       StoreCause::UnsupportedFormat},
      {"damaged_protection",
       [](const QString& path, TSession&) {
         makeBook(path);
         // The protection table stays but is empty. This must count as damage, not as a table
         // without a password.
         RawDb(path).exec("DELETE FROM protection");
       },
       StoreCause::ProtectionDamaged},
      // Protection taken from another book of the same password, or removed.
      {"protection_copied_from_another_book",
       [](const QString& path, TSession&) {
         makeBook(path);
         const QString other = path + QStringLiteral(".other");
         makeBook(other);
         RawDb db(path);
         db.exec(("ATTACH '" + other.toUtf8() + "' AS other").constData());
         // The copied row belongs to the same password, so a password check alone would accept it.
         // It is refused because protection is bound to the identity of the file it was made for.
         db.exec("DELETE FROM protection; INSERT INTO protection SELECT * FROM other.protection");
       },
       StoreCause::ProtectionDamaged},
      {"protection_removed",
       [](const QString& path, TSession&) {
         makeBook(path);
         // The application id still says that the book is protected, so the missing table is
         // noticed. Files of the first format have no such mark, as a later test shows.
         RawDb(path).exec("DROP TABLE protection");
       },
       StoreCause::ProtectionDamaged},
      // Planted schema objects: code that would run on a write, or objects the
      // program never makes.
      {"trigger_deleting_rows",
       [](const QString& path, TSession&) {
         makeBook(path);
         RawDb(path).exec("CREATE TRIGGER wipe AFTER UPDATE ON data BEGIN DELETE FROM data; END");
       },
       StoreCause::UnexpectedSchema},
      {"endless_trigger",
       [](const QString& path, TSession&) {
         makeBook(path);
         // The recursive query has no end condition, so an insert into this table would never
         // return. The refusal has to come from reading the schema and not from trying a write.
         RawDb(path).exec(
             "CREATE TRIGGER spin AFTER INSERT ON data BEGIN SELECT count(*) FROM ("
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n); "
             "END");
       },
       StoreCause::UnexpectedSchema},
      {"view",
       [](const QString& path, TSession&) {
         makeBook(path);
         RawDb(path).exec("CREATE VIEW questions AS SELECT * FROM data");
       },
       StoreCause::UnexpectedSchema},
      {"extra_table",
       [](const QString& path, TSession&) {
         makeBook(path);
         RawDb(path).exec("CREATE TABLE notes (body TEXT)");
       },
       StoreCause::UnexpectedSchema},
      {"virtual_table",
       [](const QString& path, TSession&) {
         makeBook(path);
         RawDb(path).exec("CREATE VIRTUAL TABLE places USING rtree(id, x0, x1)");
       },
       StoreCause::UnexpectedSchema},
      {"expression_index",
       [](const QString& path, TSession&) {
         makeBook(path);
         // An index on an expression has its expression evaluated whenever a row is written,
         // unlike an index on plain columns.
         RawDb(path).exec("CREATE INDEX byLength ON data (length(Question))");
       },
       StoreCause::UnexpectedSchema},
      {"data_replacing_rows_on_conflict",
       [](const QString& path, TSession&) {
         RawDb db(path);
         // Made by hand with the marks of the first format, so the opening gets as far as the
         // schema. Under this constraint, storing a question that already exists would silently
         // delete the older row.
         db.exec(
             "PRAGMA application_id=1263686722; PRAGMA user_version=1; "
             "CREATE TABLE \"data\" (\"QuestionID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
             "\"Question\" TEXT(200) UNIQUE ON CONFLICT REPLACE)");
       },
       StoreCause::UnexpectedSchema},
      // Files that are no regular files would block the opening for ever.
      {"fifo", [](const QString& path, TSession&) { makeFifo(path); }, StoreCause::NotRegularFile},
      {"link_to_fifo",
       [](const QString& path, TSession&) {
         // The path itself is a link, so the check must look at what it leads to.
         makeFifo(path + QStringLiteral(".fifo"));
         ASSERT_TRUE(QFile::link(path + QStringLiteral(".fifo"), path));
       },
       StoreCause::NotRegularFile},
      {"fifo_as_journal",
       [](const QString& path, TSession&) {
         makeBook(path);
         // The table is good here. The file beside it is the trap, so the journal needs the same
         // check before it is read.
         makeFifo(path + QStringLiteral("-journal"));
       },
       StoreCause::NotRegularFile},
      // A write cut off in a file that is refused: the journal must not be
      // rolled back into it.
      {"wrong_password_with_interrupted_write",
       [](const QString& path, TSession& session) {
         makeBook(path);
         interruptWrite(path);
         session = TSession();
         session.AddPassword("not-the-password");
       },
       StoreCause::WrongPassword},
      {"trigger_with_interrupted_write",
       [](const QString& path, TSession&) {
         makeBook(path);
         // The trigger is committed before the write is interrupted, so it belongs to the valid
         // state of the file. It fires on UPDATE, and interruptWrite only inserts.
         RawDb(path).exec("CREATE TRIGGER wipe AFTER UPDATE ON data BEGIN DELETE FROM data; END");
         interruptWrite(path);
       },
       StoreCause::UnexpectedSchema},
  };
  return cases;
}

class TableFileOpen : public StoreFolder, public ::testing::WithParamInterface<BadFile> {};

TEST_P(TableFileOpen, RefusesWithFileAndCauseAndLeavesFileUntouched) {
  const BadFile& bad = GetParam();
  const QString file = path(QStringLiteral("Book.kqb"));
  const QString journal = file + QStringLiteral("-journal");
  bad.make(file, session);
  const QByteArray before = regularFileBytes(file);
  // Kept apart from the bytes, because a missing file, a folder and a FIFO all give empty bytes.
  const bool existed = QFileInfo::exists(file);
  const QByteArray journalBefore = regularFileBytes(journal);
  const bool journalExisted = QFileInfo::exists(journal);

  // Both openings meet the same file with nothing restored between them. If the read-only attempt
  // altered it, the comparisons after the loop would show it.
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "read-write");
    TTable table(database);
    table.TableName = QStringLiteral("Book.kqb");
    table.ReadOnly = readOnly;
    const CaughtError error = storeErrorOf([&] { table.Open(); });
    EXPECT_EQ(error.file, file) << error.message.toStdString();
    EXPECT_EQ(error.cause, bad.cause) << error.message.toStdString();
    EXPECT_FALSE(table.Active());
  }

  EXPECT_EQ(QFileInfo::exists(file), existed) << "opening must never create a file";
  EXPECT_EQ(regularFileBytes(file), before);
  // For the interrupted cases this shows that a refused file isn't repaired: the journal stays,
  // and someone with the right password can still recover the table.
  EXPECT_EQ(QFileInfo::exists(journal), journalExisted);
  EXPECT_EQ(regularFileBytes(journal), journalBefore);
}

// The case names become parts of test names, which is why they hold only letters, digits and
// underscores and must differ from each other.
INSTANTIATE_TEST_SUITE_P(BadFiles, TableFileOpen, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

using TableFileTest = StoreFolder;

TEST_F(TableFileTest, CreatedFilesDescribeTheirLayoutToAnySqliteTool) {
  const struct {
    QString file;
    const TableLayout& layout;
  } cases[] = {{QStringLiteral("Book.kqb"), Layouts::book()},
               {QStringLiteral("Kuser.DB"), Layouts::user()},
               {QStringLiteral("Krecord.DB"), Layouts::record()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    createTable(c.file, c.layout);
    TTable table(database);
    table.TableName = c.file;
    table.Open();
    EXPECT_EQ(table.Fields(), c.layout.fields);
    EXPECT_TRUE(table.IsEmpty());

    RawDb raw(path(c.file), SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.text("PRAGMA application_id").toInt(), c.layout.isProtected
                                                             ? TableFile::kProtectedApplicationId
                                                             : TableFile::kApplicationId);
    EXPECT_EQ(raw.text("PRAGMA user_version").toInt(), TableFile::kFormatVersion);
    // A file set to write-ahead logging would answer "wal" here, as that mode is stored in the
    // file. The recovery tests rely on a rollback journal that is deleted after each write.
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), QStringLiteral("delete"));
    EXPECT_EQ(raw.text("SELECT count(*) FROM sqlite_schema WHERE name = 'protection'") == "1",
              c.layout.isProtected);
    // Opening by index name checks that create made each index of the layout and that TTable can
    // find it.
    for (const IndexDef& index : c.layout.indexes) {
      TTable indexed(database);
      indexed.TableName = c.file;
      indexed.IndexName = index.name;
      EXPECT_NO_THROW(indexed.Open());
    }
  }
  RawDb book(path(QStringLiteral("Book.kqb")), SQLITE_OPEN_READONLY);
  // The capacity of a text column is part of its declared type. SQLite doesn't enforce such a
  // length, so TTable has to cut the text itself, for example Correct at 20 bytes.
  EXPECT_EQ(
      book.text("SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('data')"),
      QStringLiteral("QuestionID INTEGER, Question TEXT(200), Correct TEXT(20), Mistake1 "
                     "TEXT(20), Mistake2 TEXT(20), CorrectAnswer TEXT(50)"));
}

TEST_F(TableFileTest, CreateRefusesAnExistingFileAndAProtectedTableWithoutPassword) {
  const QString existing = path(QStringLiteral("Kuser.DB"));
  writeBytes(existing, "someone else's data");
  CaughtError error = storeErrorOf([&] { TableFile::create(existing, Layouts::user()); });
  EXPECT_EQ(error.file, existing);
  EXPECT_EQ(error.cause, StoreCause::Exists) << error.message.toStdString();
  EXPECT_EQ(fileBytes(existing), QByteArray("someone else's data"));

  const QString book = path(QStringLiteral("New.kqb"));
  error = storeErrorOf([&] { TableFile::create(book, Layouts::book(), {}); });
  EXPECT_EQ(error.file, book);
  EXPECT_EQ(error.cause, StoreCause::NoPassword) << error.message.toStdString();
  // The missing password must be noticed before anything is left on disk, otherwise a half-made
  // book would block the next attempt with Exists.
  EXPECT_FALSE(QFileInfo::exists(book));
}

TEST_F(TableFileTest, ReprotectSwapsThePasswordAndNeedsTheOldOne) {
  createBook(QStringLiteral("Book.kqb"), 2);
  const QString file = path(QStringLiteral("Book.kqb"));

  TSession stranger;
  stranger.AddPassword("guess");
  const QByteArray before = fileBytes(file);
  EXPECT_EQ(storeErrorOf([&] { TableFile::reprotect(file, stranger, "new-password"); }).cause,
            StoreCause::WrongPassword);
  EXPECT_EQ(fileBytes(file), before);

  TableFile::reprotect(file, session, "new-password");
  // Also compares the first question, so the rows have to survive the change of password and not
  // just the ability to open.
  auto opensWith = [&](const QByteArray& password) {
    TSession s;
    s.AddPassword(password);
    TDatabase db(s);
    db.setPath(dir.path());
    TTable table(db);
    table.TableName = QStringLiteral("Book.kqb");
    try {
      table.Open();
      return table.AsString(Col::Question) == QStringLiteral("Q1");
    } catch (const StoreError&) {
      return false;
    }
  };
  EXPECT_FALSE(opensWith(kPassword));
  EXPECT_TRUE(opensWith("new-password"));

  createTable(QStringLiteral("Kuser.DB"), Layouts::user());
  // The user table has no protection to replace. This is an error of its own and not a silent
  // success.
  EXPECT_EQ(storeErrorOf([&] {
              TableFile::reprotect(path(QStringLiteral("Kuser.DB")), session, "x");
            }).cause,
            StoreCause::NotProtected);
}

// What opening the table at `path` with `password` alone says: nothing when
// it opens, else the cause of the refusal.
std::optional<StoreCause> refusalWith(const QString& path, const QByteArray& password) {
  // Uses a session of its own, so the password known to the fixture can't open the table by
  // accident.
  TSession session;
  session.AddPassword(password);
  TDatabase folder(session);
  folder.setPath(QFileInfo(path).absolutePath());
  TTable table(folder);
  table.TableName = QFileInfo(path).fileName();
  try {
    table.Open();
    return std::nullopt;
  } catch (const StoreError& error) {
    return error.cause();
  }
}

// Turns a table made now into one as the first format made it, whose
// protection is not bound to the file.
void makeFirstFormat(const QString& path) {
  // Takes away the file's identity and sets the older marks, but leaves the protection table, so a
  // password is still asked for.
  RawDb(path).exec(
      "DROP TABLE IF EXISTS identity; PRAGMA application_id=1263686722; PRAGMA user_version=1");
}

TEST_F(TableFileTest, FilesOfTheFirstFormatOpenAsBeforeUntilProtectedAnew) {
  createBook(QStringLiteral("Old.kqb"), 2);
  const QString old = path(QStringLiteral("Old.kqb"));
  makeFirstFormat(old);
  EXPECT_EQ(refusalWith(old, kPassword), std::nullopt);
  EXPECT_EQ(refusalWith(old, "another password"), StoreCause::WrongPassword);
  // Nothing outside its protection table says such a file is protected.
  const QString stripped = path(QStringLiteral("Stripped.kqb"));
  ASSERT_TRUE(QFile::copy(old, stripped));
  RawDb(stripped).exec("DROP TABLE protection");
  // Without the protection table, a first-format file looks like one that was never protected, so
  // it opens whatever passwords the session holds.
  EXPECT_EQ(refusalWith(stripped, "another password"), std::nullopt);

  // Protected anew (as a change of the word does), it is bound.
  TableFile::reprotect(old, session, kPassword);
  {
    RawDb raw(old, SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.text("PRAGMA application_id").toInt(), TableFile::kProtectedApplicationId);
    EXPECT_EQ(raw.text("PRAGMA user_version").toInt(), TableFile::kFormatVersion);
  }
  EXPECT_EQ(refusalWith(old, kPassword), std::nullopt);
  // QFile::copy() fails when the target exists, so the earlier stripped copy has to go.
  QFile::remove(stripped);
  ASSERT_TRUE(QFile::copy(old, stripped));
  RawDb(stripped).exec("DROP TABLE protection");
  // The same removal that opened the older file is now refused, because the new application id
  // says that protection must be there.
  EXPECT_EQ(refusalWith(stripped, "another password"), StoreCause::ProtectionDamaged);
}

TEST_F(TableFileTest, CopyAsNewGivesTheCopyAnIdentityOfItsOwn) {
  createBook(QStringLiteral("Source.kqb"), 2);
  const QString source = path(QStringLiteral("Source.kqb"));
  const QString copy = path(QStringLiteral("Copy.kqb"));
  const QByteArray sourceBytes = fileBytes(source);
  // The target already exists and isn't even a table. copyAsNew replaces it, unlike create, which
  // refuses an existing file.
  writeBytes(copy, "an older file of that name");

  TableFile::copyAsNew(source, copy, session);
  EXPECT_EQ(fileBytes(source), sourceBytes);
  EXPECT_EQ(refusalWith(copy, kPassword), std::nullopt);
  EXPECT_EQ(refusalWith(copy, "another password"), StoreCause::WrongPassword);
  // Reads the identity with plain SQL. Its 64 hex digits stand for 32 bytes, and they must differ
  // between the two files, or protection could be moved from one to the other.
  const auto identity = [](const QString& file) {
    return RawDb(file, SQLITE_OPEN_READONLY).text("SELECT hex(id) FROM identity");
  };
  EXPECT_EQ(identity(copy).size(), 64);
  EXPECT_NE(identity(copy), identity(source));
  TTable table(database);
  table.TableName = QStringLiteral("Copy.kqb");
  table.Open();
  EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q1"));

  // A source that does not open leaves the target as it was.
  const QByteArray copyBytes = fileBytes(copy);
  TSession stranger;
  stranger.AddPassword("another password");
  EXPECT_EQ(storeErrorOf([&] { TableFile::copyAsNew(source, copy, stranger); }).cause,
            StoreCause::WrongPassword);
  EXPECT_EQ(fileBytes(copy), copyBytes);
}

TEST_F(TableFileTest, ResolveIgnoresLetterCaseAndPrefersTheExactName) {
  // The contents are no tables, since resolve goes by names alone. KUSER.DB and kuser.db can lie
  // side by side only on a file system that tells letter case apart.
  writeBytes(path(QStringLiteral("Krecord.DB")), "r");
  writeBytes(path(QStringLiteral("KUSER.DB")), "u");
  writeBytes(path(QStringLiteral("kuser.db")), "u2");
  const QString folder = dir.path();
  EXPECT_EQ(TableFile::resolve(folder, QStringLiteral("Krecord.db")),
            path(QStringLiteral("Krecord.DB")));
  // A slash at the end of the folder must not appear twice in the result.
  EXPECT_EQ(TableFile::resolve(folder + QLatin1Char('/'), QStringLiteral("KRECORD.DB")),
            path(QStringLiteral("Krecord.DB")));
  EXPECT_EQ(TableFile::resolve(folder, QStringLiteral("kuser.db")),
            path(QStringLiteral("kuser.db")));
  EXPECT_EQ(TableFile::resolve(folder, QStringLiteral("KUSER.DB")),
            path(QStringLiteral("KUSER.DB")));
  EXPECT_TRUE(TableFile::resolve(folder, QStringLiteral("TableDef.DB")).isEmpty());
  // A name with a folder part finds nothing, so a table name can't lead out of the data folder. An
  // absent file and an empty name also give an empty result.
  EXPECT_TRUE(TableFile::resolve(folder, QStringLiteral("../Krecord.DB")).isEmpty());
  EXPECT_TRUE(TableFile::resolve(folder, QString()).isEmpty());
}

TEST_F(TableFileTest, TablesOpenByNameWithoutRegardToLetterCase) {
  createTable(QStringLiteral("Kuser.DB"), Layouts::user(),
              {{{Col::UserName, QStringLiteral("佐藤")}}});
  createBook(QStringLiteral("問題集.kqb"), 1);
  const struct {
    QString name;
    QString file;
  } cases[] = {{QStringLiteral("KUSER.DB"), QStringLiteral("Kuser.DB")},
               {QStringLiteral("kuser.db"), QStringLiteral("Kuser.DB")},
               {QStringLiteral("問題集.KQB"), QStringLiteral("問題集.kqb")}};
  for (const auto& c : cases) {
    TTable table(database);
    table.TableName = c.name;
    table.Open();
    // The path carries the name as it is on disk and not as it was asked for, so the journal and
    // error messages refer to the real file.
    EXPECT_EQ(table.filePath(), path(c.file));
    EXPECT_FALSE(table.IsEmpty());
  }
}

TEST_F(TableFileTest, AMissingColumnIsAnErrorNamingTheFile) {
  TableLayout shortBook = Layouts::book();
  // Works on a copy of the layout and drops its last field, CorrectAnswer. The table still opens,
  // and the error comes when the column is first asked for.
  shortBook.fields.removeLast();
  TableFile::create(path(QStringLiteral("Old.kqb")), shortBook, kPassword);
  TTable table(database);
  table.TableName = QStringLiteral("Old.kqb");
  table.Open();
  const CaughtError error = storeErrorOf([&] { table.FieldIndex(Col::CorrectAnswer); });
  EXPECT_EQ(error.file, path(QStringLiteral("Old.kqb")));
  EXPECT_EQ(error.cause, StoreCause::MissingColumn);
  EXPECT_TRUE(error.message.contains(Col::CorrectAnswer));

  TTable indexed(database);
  indexed.TableName = QStringLiteral("Old.kqb");
  indexed.IndexName = QStringLiteral("NoSuchIndex");
  // A missing index is found by Open itself, unlike a missing column, since the order of the rows
  // depends on it.
  EXPECT_EQ(storeErrorOf([&] { indexed.Open(); }).cause, StoreCause::MissingIndex);
}

TEST_F(TableFileTest, AWriteCutOffByACrashIsRolledBackAtTheNextOpening) {
  createBook(QStringLiteral("Book.kqb"), 1);
  const QByteArray committed = fileBytes(path(QStringLiteral("Book.kqb")));
  // SQLite keeps the journal beside the file a symbolic link leads to.
  const struct {
    const char* what;
    const char* file;  // where the interrupted table lies
    const char* link;  // a link opened in its place, if any
  } cases[] = {{"the file itself", "direct/Book.kqb", nullptr},
               {"through a symbolic link", "elsewhere/Book.kqb", "linked/Book.kqb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString crashed = path(QString::fromLatin1(c.file));
    QDir().mkpath(QFileInfo(crashed).absolutePath());
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("Book.kqb")), crashed));
    interruptWrite(crashed);
    // Makes sure that the recovery has something to undo. If no changed page had reached the file,
    // the checks below would hold without it.
    ASSERT_NE(fileBytes(crashed), committed) << "the file must hold half-written pages";
    QString opened = crashed;
    if (c.link) {
      opened = path(QString::fromLatin1(c.link));
      QDir().mkpath(QFileInfo(opened).absolutePath());
      // Link and table lie in different folders, and the journal is in the table's. Looking beside
      // the link would find none, and the unfinished pages would be read as if they were valid.
      ASSERT_TRUE(QFile::link(crashed, opened));
    }

    TDatabase folder(session);
    folder.setPath(QFileInfo(opened).absolutePath());
    TTable table(folder);
    table.TableName = QStringLiteral("Book.kqb");
    // Recovery has to write to the file, and it must happen even when the table is opened for
    // reading only.
    table.ReadOnly = true;
    table.Open();
    EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q1"));
    table.Next();
    EXPECT_TRUE(table.Eof()) << "the unfinished rows must be gone";
    table.Close();
    // The rolled back file is equal byte for byte to the one before the write, so no trace of the
    // unfinished rows remains.
    EXPECT_EQ(fileBytes(crashed), committed);
    EXPECT_FALSE(QFileInfo::exists(crashed + QStringLiteral("-journal")));
  }
}

// Another program writing one transaction after another holds the write
// lock while its journal comes and goes. A journal that is gone by the time
// the opener copies it belonged to a write that has ended, even when the
// next write has made a new one by the time the opener looks again: the
// opening goes on as for a file without a journal.
TEST_F(TableFileTest, JournalsOfLiveWritesThatComeAndGoNeverFailAnOpening) {
  createBook(QStringLiteral("Book.kqb"), 1);
  const QString book = path(QStringLiteral("Book.kqb"));
  const QByteArray journal = QFile::encodeName(book + QStringLiteral("-journal"));
  // The journal is prepared once under another name. link() then makes it appear complete in one
  // step and unlink() takes it away, so the opener never meets a partly written one.
  const QByteArray staged = QFile::encodeName(path(QStringLiteral("staged")));
  writeBytes(path(QStringLiteral("staged")), QByteArray(512, '\0'));  // no header written yet
  RawDb writer(book);
  // Holds the write lock during all openings, which marks the journal as that of a live write and
  // not of a crash.
  writer.exec("BEGIN IMMEDIATE");
  std::atomic<bool> stop{false};
  std::thread writes([&] {
    while (!stop) {
      ::link(staged.constData(), journal.constData());
      ::unlink(journal.constData());
    }
  });
  QStringList failures;
  int opens = 0;
  QElapsedTimer clock;
  clock.start();
  // The clash depends on timing, so openings are repeated for 1.5 seconds to meet the journal in
  // its different moments.
  while (clock.elapsed() < 1500) {
    try {
      // Readers and writers alike, as the quiz and the reports open tables.
      openTableFile(book, opens % 2 ? TableAccess::ReadWrite : TableAccess::ReadOnly, session);
      // Counts successes only. As it also picks the access, a failed opening is tried again in the
      // same mode.
      ++opens;
    } catch (const StoreError& error) {
      failures << error.message();
    }
  }
  // Must be set before join(), because the thread loops until it sees the flag. Only then does the
  // writer give up its lock.
  stop = true;
  writes.join();
  writer.exec("ROLLBACK");
  // Shows at most three messages, as one mistake could fail thousands of openings. The total
  // follows in the text.
  EXPECT_EQ(failures.mid(0, 3), QStringList())
      << failures.size() << " of " << opens + failures.size() << " openings failed";
  EXPECT_GT(opens, 0);
}

// The journal of a write to several files at once ends by naming a
// super-journal; after rolling it back, SQLite deletes the file it names
// unless another journal still refers to it. A planted journal could name
// any file so.
TEST_F(TableFileTest, AJournalNamingAnotherFileIsRefusedAndThatFileKept) {
  createBook(QStringLiteral("Book.kqb"), 1);
  const QString book = path(QStringLiteral("Book.kqb"));
  const QString journal = book + QStringLiteral("-journal");
  interruptWrite(book);
  const QString victim = path(QStringLiteral("results.txt"));
  writeBytes(victim, "keep me");

  const QByteArray name = QFile::encodeName(victim);
  quint32 checksum = 0;
  // Adds up the bytes of the name as SQLite does, so the record passes its checksum and can't be
  // ignored as damaged. For the name "ab" the sum is 97 + 98 = 195.
  for (const char c : name) checksum += quint32(qint32(c));
  const auto bigEndian = [](quint32 value) {
    QByteArray bytes(4, '\0');
    // Takes the highest byte first: 300 is 0x12C and gives the bytes 00 00 01 2C.
    for (int i = 0; i < 4; ++i) bytes[i] = char((value >> (24 - 8 * i)) & 0xff);
    return bytes;
  };
  QFile append(journal);
  ASSERT_TRUE(append.open(QIODevice::Append));
  // Appended to a journal that is valid in itself, so the refusal must come from the name at its
  // end and not from a broken journal.
  append.write(bigEndian(0) + name + bigEndian(quint32(name.size())) + bigEndian(checksum) +
               QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
  append.close();
  const QByteArray bookBefore = fileBytes(book);
  const QByteArray journalBefore = fileBytes(journal);

  const CaughtError error = storeErrorOf([&] {
    TTable table(database);
    table.TableName = QStringLiteral("Book.kqb");
    table.Open();
  });
  EXPECT_EQ(error.cause, StoreCause::UnsupportedFormat) << error.message.toStdString();
  // The file named in the journal is the point of the test, but book and journal must stay as
  // well, so that nothing is half recovered.
  EXPECT_EQ(fileBytes(victim), QByteArray("keep me"));
  EXPECT_EQ(fileBytes(book), bookBefore);
  EXPECT_EQ(fileBytes(journal), journalBefore);
}

// The end of a journal that names `superJournal`, as SQLite writes it: the
// name, its length, its checksum and the journal magic.
QByteArray superJournalRecord(const QString& superJournal) {
  // The record is found from the end of the journal: the last 16 bytes are length, checksum and
  // magic, and the length tells where the name begins. A name of 30 bytes therefore makes a record
  // of 50.
  const QByteArray name = QFile::encodeName(superJournal);
  quint32 checksum = 0;
  for (const char c : name) checksum += quint32(qint32(c));
  const auto bigEndian = [](quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char((value >> (24 - 8 * i)) & 0xff);
    return bytes;
  };
  return bigEndian(0) + name + bigEndian(quint32(name.size())) + bigEndian(checksum) +
         QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
}

// Storing a result with its answers writes two files in one transaction;
// cut off, it leaves journals that name a super-journal beside the results
// table. Such a leftover of the program's own is rolled back (and SQLite
// removes the super-journal); one that names anything else is refused and
// every file is left as it was.
TEST_F(TableFileTest, AJournalNamingASuperJournalIsRolledBackOnlyWhenItIsTheProgramsOwn) {
  const QString folder = QFileInfo(path(QStringLiteral("x"))).absolutePath();
  // Follows the pattern that SQLite uses: the table's file name, "-mj", six hex digits, a 9 and
  // two more hex digits, here 1A2B3C, 9 and D4.
  const QString sqliteName = QStringLiteral("Krecord.DB-mj1A2B3C9D4");
  const struct {
    const char* what;
    QString superJournal;  // where the journal says it is
    // Makes it; given the book's journal.
    std::function<void(const QString& superJournal, const QString& journal)> make;
    bool rolledBack;
  } cases[] = {
      {"the program's own: beside, named by SQLite, listing journals of the folder",
       path(sqliteName),
       [&](const QString& super, const QString& journal) {
         // A super-journal is a list of journal paths, each ended by a zero byte. The second one
         // listed here doesn't exist, which must not prevent the recovery.
         writeBytes(super, QFile::encodeName(journal) + '\0' +
                               QFile::encodeName(path(QStringLiteral("Kanswer.DB-journal"))) +
                               '\0');
       },
       true},
      {"named by SQLite but in another folder", path(QStringLiteral("other/") + sqliteName),
       [](const QString& super, const QString& journal) {
         QDir().mkpath(QFileInfo(super).absolutePath());
         // The content and the file name are right in this case. The folder alone makes it
         // foreign.
         writeBytes(super, QFile::encodeName(journal) + '\0');
       },
       false},
      {"beside but not named by SQLite", path(QStringLiteral("Krecord.DB-mjXYZ")),
       [](const QString& super, const QString& journal) {
         writeBytes(super, QFile::encodeName(journal) + '\0');
       },
       false},
      {"listing a journal of another folder", path(sqliteName),
       [&](const QString& super, const QString& journal) {
         // One entry outside the folder is enough for a refusal, even though the book's own
         // journal is listed first.
         writeBytes(super, QFile::encodeName(journal) + '\0' +
                               QFile::encodeName(path(QStringLiteral("other/x.DB-journal"))) +
                               '\0');
       },
       false},
      {"listing a FIFO, on which SQLite would wait", path(sqliteName),
       [&](const QString& super, const QString&) {
         const QString fifo = path(QStringLiteral("Kanswer.DB-journal"));
         makeFifo(fifo);
         writeBytes(super, QFile::encodeName(fifo) + '\0');
       },
       false},
      {"a FIFO itself", path(sqliteName),
       [](const QString& super, const QString&) { makeFifo(super); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString book = path(QStringLiteral("Book.kqb"));
    const QString journal = book + QStringLiteral("-journal");
    // Several cases use the same names, and one leaves a FIFO in place of a journal, so everything
    // is cleared first. Removing a file that isn't there simply fails and is ignored.
    for (const QString& file :
         {book, journal, c.superJournal, path(QStringLiteral("Kanswer.DB-journal"))})
      QFile::remove(file);
    createBook(QStringLiteral("Book.kqb"), 1);
    const QByteArray committed = fileBytes(book);
    interruptWrite(book);
    // Passes the absolute path, the form in which the super-journal lists its journals.
    c.make(c.superJournal, QFileInfo(journal).absoluteFilePath());
    QFile append(journal);
    ASSERT_TRUE(append.open(QIODevice::Append));
    append.write(superJournalRecord(c.superJournal));
    append.close();
    const QByteArray bookBefore = fileBytes(book);
    const QByteArray journalBefore = fileBytes(journal);
    // The super-journal is itself a FIFO in the last case, and reading that directly would block
    // the test.
    const QByteArray superBefore = regularFileBytes(c.superJournal);

    // Hides the fixture's connection for this case and uses the absolute folder, so the paths of
    // the table and those in the journals agree.
    TDatabase database(session);
    database.setPath(folder);
    TTable table(database);
    table.TableName = QStringLiteral("Book.kqb");
    if (c.rolledBack) {
      table.Open();
      EXPECT_EQ(table.AsString(Col::Question), QStringLiteral("Q1"));
      table.Next();
      EXPECT_TRUE(table.Eof()) << "the unfinished rows must be gone";
      table.Close();
      EXPECT_EQ(fileBytes(book), committed);
      EXPECT_FALSE(QFileInfo::exists(journal));
      // The file goes only after the rollback has succeeded, because the journal needs it until
      // then.
      EXPECT_FALSE(QFileInfo::exists(c.superJournal)) << "SQLite removes what it no longer needs";
    } else {
      const CaughtError error = storeErrorOf([&] { table.Open(); });
      EXPECT_EQ(error.cause, StoreCause::UnsupportedFormat) << error.message.toStdString();
      EXPECT_EQ(fileBytes(book), bookBefore);
      EXPECT_EQ(fileBytes(journal), journalBefore);
      // Existence is checked apart from the bytes, since a FIFO gives empty bytes whether it is
      // still there or not.
      EXPECT_TRUE(QFileInfo::exists(c.superJournal));
      EXPECT_EQ(regularFileBytes(c.superJournal), superBefore);
    }
  }
}

}  // namespace
