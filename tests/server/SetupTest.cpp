// server-init and server-import: each safe to run twice.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "BookPath.h"
#include "ClassroomClient.h"
#include "FolderImport.h"
#include "FolderTable.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"
#include "TSession.h"
#include "TableFile.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

// Lists tables, views, indexes, sequences and functions of the schemas whose names begin with
// korubera. UNION ALL keeps duplicates, so an overloaded function appears once for each signature
// and losing one changes the list; the order makes two lists comparable.
QStringList schemaObjects(PgConnection& admin) {
  const PgResult rows = admin.exec(
      "SELECT n.nspname || '.' || c.relname FROM pg_class c"
      " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname LIKE 'korubera%'"
      " UNION ALL SELECT n.nspname || '.' || p.proname FROM pg_proc p"
      " JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname LIKE 'korubera%'"
      " ORDER BY 1");
  QStringList names;
  for (int row = 0; row < rows.rows(); ++row) names << rows.text(row, 0);
  return names;
}

// Reads the first column of the first row as an integer, so it serves for max(version) as well as
// for count(*).
qint64 count(PgConnection& admin, const char* sql) { return admin.exec(sql).toInt(0, 0); }

class ServerInit : public ServerTest {};

TEST_F(ServerInit, RunningItAgainChangesNothingAndKeepsTheData) {
  PgConnection admin(admin_);
  // Taken before the book is published, which is fine because publishing adds rows and no objects.
  const QStringList before = schemaObjects(admin);
  ClassroomClient(teacher_).publishBook(QStringLiteral("本"), {{1,
                                                                QStringLiteral("問"),
                                                                QStringLiteral("正"),
                                                                QStringLiteral("誤1"),
                                                                QStringLiteral("誤2"),
                                                                {}}});

  const ServerSchema::Installed again = ServerSchema::install(admin);
  // `from` is the version found and `to` the version left behind; both being the newest means no
  // file was run.
  EXPECT_EQ(again.from, ServerSchema::knownVersion());
  EXPECT_EQ(again.to, ServerSchema::knownVersion());
  EXPECT_EQ(schemaObjects(admin), before);
  // The table holds one row for each version, so a repeated run that recorded a version again
  // would raise the count above the version number.
  EXPECT_EQ(count(admin, "SELECT count(*) FROM korubera.schema_version"),
            ServerSchema::knownVersion());
  EXPECT_EQ(count(admin, "SELECT count(*) FROM korubera.questions"), 1);
  EXPECT_EQ(ClassroomClient(learner_).listBooks().size(), 1);
}

TEST_F(ServerInit, TwoSetUpsAtOnceTakeTurns) {
  // A new database without the schema, since the fixture's own is already set up and would give
  // neither thread any work.
  const QString fresh = TestCluster::connection(createDatabase());
  ServerSchema::Installed installed[2];
  auto setUp = [&](int index) {
    // An exception leaving a thread's function ends the whole process, so it is turned into a test
    // failure here.
    try {
      // Each thread opens its own connection, as one PostgreSQL connection cannot be used by two
      // threads at once. Each also writes only its own element of `installed`, which is read after
      // both joins.
      PgConnection admin(fresh);
      installed[index] = ServerSchema::install(admin);
    } catch (const ServerError& error) {
      ADD_FAILURE() << error.message().toStdString();
    }
  };
  std::thread first(setUp, 0);
  std::thread second(setUp, 1);
  first.join();
  second.join();
  // Which thread wins is open, so the smaller and larger values are compared. One goes from 0 to
  // the newest version; the other waits, then finds the newest already there. Two zeros would mean
  // that both had started from an empty database.
  EXPECT_EQ(qMin(installed[0].from, installed[1].from), 0);
  EXPECT_EQ(qMax(installed[0].from, installed[1].from), ServerSchema::knownVersion());
  EXPECT_EQ(installed[0].to, ServerSchema::knownVersion());
  EXPECT_EQ(installed[1].to, ServerSchema::knownVersion());
}

// An older schema is upgraded by the files it lacks; a failing file leaves
// the database as it was; a newer one is refused.
TEST_F(ServerInit, OlderSchemaIsUpgradedAndNewerRefused) {
  std::vector<SchemaFile> files = schemaFiles();
  const int known = ServerSchema::knownVersion();
  // The first three digits of a file's name are its version: if the newest is 7, this gives
  // 008_notes.sql. The byte arrays are named variables so that the pointers from constData() stay
  // valid while the lists are in use.
  const QByteArray nextName =
      QStringLiteral("%1_notes.sql").arg(known + 1, 3, 10, QLatin1Char('0')).toUtf8();
  const QByteArray failingName =
      QStringLiteral("%1_fails.sql").arg(known + 2, 3, 10, QLatin1Char('0')).toUtf8();

  std::vector<SchemaFile> failing = files;
  failing.push_back({nextName.constData(), "CREATE TABLE korubera.notes (note text);"});
  // The good file comes before the failing one on purpose: its table must vanish as well, which
  // shows that the files are applied together or not at all.
  failing.push_back({failingName.constData(), "SELECT no_such_function();"});
  PgConnection admin(admin_);
  EXPECT_THROW(ServerSchema::install(admin, failing), ServerError);
  // A second connection sees only what was committed, so the checks do not depend on the state the
  // failure left `admin` in.
  PgConnection fresh(admin_);
  EXPECT_EQ(count(fresh, "SELECT max(version) FROM korubera.schema_version"), known);
  EXPECT_EQ(count(fresh, "SELECT count(*) FROM pg_tables WHERE tablename = 'notes'"), 0);

  // The same file as in the failed attempt. CREATE TABLE without IF NOT EXISTS would fail here if
  // the earlier table had stayed.
  files.push_back({nextName.constData(), "CREATE TABLE korubera.notes (note text);"});
  const ServerSchema::Installed upgraded = ServerSchema::install(fresh, files);
  EXPECT_EQ(upgraded.from, known);
  EXPECT_EQ(upgraded.to, known + 1);
  EXPECT_EQ(count(fresh, "SELECT count(*) FROM pg_tables WHERE tablename = 'notes'"), 1);
  // The file says nothing about ownership, yet the table must belong to korubera_owner and not to
  // the administrator who ran the set-up, because the server functions run as that role.
  EXPECT_EQ(count(fresh,
                  "SELECT count(*) FROM pg_tables WHERE tablename = 'notes'"
                  " AND tableowner = 'korubera_owner'"),
            1);

  // This program knows one version less than the server now has.
  try {
    ServerSchema::install(fresh);
    ADD_FAILURE() << "a newer schema was accepted";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::SchemaTooNew);
  }
  // The refusal must also leave the newer version number in place.
  EXPECT_EQ(count(fresh, "SELECT max(version) FROM korubera.schema_version"), known + 1);
}

// A database set up by each earlier version, with a user, a published book
// and a quiz half answered, is upgraded to the newest, keeps its data, and
// the quiz goes on to its result.
TEST_F(ServerInit, EveryEarlierVersionIsUpgradedWithItsData) {
  const std::vector<SchemaFile>& files = schemaFiles();
  // Starts at 1 and stops before the newest, so with a single known version there is nothing to
  // upgrade and the loop does not run.
  for (int version = 1; version < ServerSchema::knownVersion(); ++version) {
    SCOPED_TRACE(version);
    std::vector<SchemaFile> older;
    // Keeps the files up to this version, by the number in the name: "003" is read as 3.
    for (const SchemaFile& file : files)
      if (QByteArray(file.name).left(3).toInt() <= version) older.push_back(file);
    // Each version gets a database of its own, so nothing left by one round can help the next.
    PgConnection admin(TestCluster::connection(createDatabase()));
    EXPECT_EQ(ServerSchema::install(admin, older).to, version);
    admin.exec(
        "SELECT korubera_api.publish_book('本', '[{\"QuestionID\": 1, \"Question\": \"問1\","
        " \"Correct\": \"正\", \"Mistake1\": \"誤1\", \"Mistake2\": \"誤2\"},"
        " {\"QuestionID\": 2, \"Question\": \"問2\", \"Correct\": \"正\","
        " \"Mistake1\": \"誤1\", \"Mistake2\": \"誤2\"}]')");
    const qint64 user = admin.exec("SELECT korubera_api.register_user('太郎')").toInt(0, 0);
    const QUuid token =
        admin.exec("SELECT token FROM korubera_api.start_quiz($1, '本')", {pgInt(user)})
            .toUuid(0, 0);
    // Only the first of the two questions is answered, which leaves the quiz open across the
    // upgrade.
    admin.exec("SELECT * FROM korubera_api.answer($1, 1, 1, 1.0)", {pgUuid(token)});

    const ServerSchema::Installed upgraded = ServerSchema::install(admin);
    EXPECT_EQ(upgraded.from, version);
    EXPECT_EQ(upgraded.to, ServerSchema::knownVersion());
    // The token was handed out under the old schema and must still find its quiz under the new
    // one.
    admin.exec("SELECT * FROM korubera_api.answer($1, 2, 1, 1.0)", {pgUuid(token)});
    const PgResult result =
        admin.exec("SELECT question_count FROM korubera_api.finish($1)", {pgUuid(token)});
    EXPECT_EQ(result.toInt(0, 0), 2);
    // Registering a known name returns its existing id, so an equal id shows that the user
    // survived the upgrade.
    EXPECT_EQ(admin.exec("SELECT korubera_api.register_user('太郎')").toInt(0, 0), user);
  }
}

// A data folder with users and results, made with the store's own tables.
class ServerImport : public ServerTest {
 protected:
  // The base class goes first, as it prepares the server side. Both tables start empty, and a test
  // that needs one to be missing removes it itself.
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    TableFile::create(path(DataFiles::kUser), Layouts::user());
    TableFile::create(path(DataFiles::kRecord), Layouts::record());
  }

  QString path(const QString& file) const { return folder_.filePath(file); }

  // The id is not set here but read back after Post(), so the store assigns it. It is the folder's
  // id, which need not match the one the server gives the same name.
  qint64 addUser(const QString& name) {
    FolderTable table(session_, folder_.path(), DataFiles::kUser, FolderTable::Access::Editable);
    table->Insert();
    table->SetField(Col::UserName, name);
    table->Post();
    return table->AsInteger(Col::UserID);
  }

  // The user id is stored as given, without a look at the user table, which lets a test write a
  // result that belongs to nobody.
  void addResult(qint64 user, const QString& book, double rate, const QDateTime& when) {
    FolderTable table(session_, folder_.path(), DataFiles::kRecord, FolderTable::Access::Editable);
    table->Insert();
    table->SetField(Col::UserID, user);
    table->SetField(Col::BookName, book);
    table->SetField(Col::Rate, rate);
    table->SetField(Col::EDate, when);
    table->Post();
  }

  // Members are destroyed in reverse order, so session_ goes before the folder is deleted from
  // disk. Keep folder_ declared first.
  QTemporaryDir folder_;
  TSession session_;
};

TEST_F(ServerImport, RunningItTwiceAddsNothingTheSecondTime) {
  // A name already on the server is matched, not added again.
  const qint64 onServer = ClassroomClient(learner_).registerUser(QStringLiteral("花子"));
  const qint64 taro = addUser(QStringLiteral("太郎"));
  const qint64 hanako = addUser(QStringLiteral("花子"));
  // The 250 milliseconds show whether the import keeps parts of a second; the times are compared
  // exactly below.
  const QDateTime morning(QDate(2024, 5, 1), QTime(9, 30, 0, 250));
  addResult(taro, QStringLiteral("理科"), 66.7, morning);
  addResult(taro, QStringLiteral("理科"), 66.7, morning);  // the same result twice
  addResult(taro, QStringLiteral("理科"), 100, morning.addSecs(60));
  addResult(hanako, QStringLiteral("理科"), 33.3, morning.addDays(1));
  addResult(hanako + 100, QStringLiteral("理科"), 50, morning);  // no such user

  PgConnection admin(admin_);
  const FolderImport::Report first = FolderImport::run(folder_.path(), admin);
  // 花子 is already on the server, so only 太郎 is added. Of the five results the one without a user
  // is skipped and four go in, the two equal ones included.
  EXPECT_EQ(first.usersInFolder, 2);
  EXPECT_EQ(first.usersAdded, 1);
  EXPECT_EQ(first.resultsInFolder, 5);
  EXPECT_EQ(first.resultsSkipped, 1);
  EXPECT_EQ(first.resultsAdded, 4);

  // Two equal results in the folder must remain two on the server, neither merged by the first run
  // nor doubled by the second. Matching therefore has to take account of how often a result
  // occurs.
  const FolderImport::Report second = FolderImport::run(folder_.path(), admin);
  EXPECT_EQ(second.usersAdded, 0);
  EXPECT_EQ(second.resultsAdded, 0);

  // A result added to the folder later is the only one moved in next time.
  addResult(hanako, QStringLiteral("社会"), 80, morning.addDays(2));
  EXPECT_EQ(FolderImport::run(folder_.path(), admin).resultsAdded, 1);

  ClassroomClient teacher(teacher_);
  EXPECT_EQ(teacher.resultBookNames(),
            (QStringList{QStringLiteral("理科"), QStringLiteral("社会")}));
  const QList<ResultRow> rows = teacher.results(QStringLiteral("理科"), ResultOrder::ByUserAndDate);
  // The later 社会 result is left out by the book name, so the four from the first run remain: 太郎's
  // three by date, then 花子's one. ASSERT, because the lines below index the list.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].userName, QStringLiteral("太郎"));
  // Compared without tolerance: 66.7 must come back as the very same double after its way through
  // both stores.
  EXPECT_EQ(rows[0].rate, 66.7);
  EXPECT_EQ(rows[0].stored, morning);
  EXPECT_EQ(rows[1].stored, morning);
  EXPECT_EQ(rows[2].rate, 100);
  EXPECT_EQ(rows[3].userName, QStringLiteral("花子"));
  EXPECT_EQ(rows[3].stored, morning.addDays(1));
  // The result without a user must not have created one.
  EXPECT_EQ(count(admin, "SELECT count(*) FROM korubera.users"), 2);
  EXPECT_EQ(count(admin, "SELECT count(DISTINCT user_id) FROM korubera.results"), 2);
  // 花子's results must hang on the id the server gave her before the import, not on the folder's
  // id. LIMIT 1 is enough since the check above found only two user ids among the results.
  EXPECT_EQ(admin
                .exec("SELECT user_id FROM korubera.results r JOIN korubera.users u"
                      " USING (user_id) WHERE u.user_name = '花子' LIMIT 1")
                .toInt(0, 0),
            onServer);
}

TEST_F(ServerImport, MissingTableIsAStoreErrorAndMovesNothing) {
  // The user table stays and is given a row, so there is something that could be moved in by
  // mistake.
  QFile::remove(path(DataFiles::kRecord));
  addUser(QStringLiteral("太郎"));
  PgConnection admin(admin_);
  try {
    FolderImport::run(folder_.path(), admin);
    ADD_FAILURE() << "imported without Krecord.DB";
  } catch (const StoreError& error) {
    // The failure lies in the folder, so it must arrive as a StoreError and not as a ServerError.
    EXPECT_EQ(error.cause(), StoreCause::Missing);
  }
  // Zero users shows that nothing was written before the missing result table was noticed.
  EXPECT_EQ(count(admin, "SELECT count(*) FROM korubera.users"), 0);
}

}  // namespace

namespace {

struct CommandRun {
  // -1 stands for a run without a normal exit, so it cannot be taken for success.
  int exitCode = -1;
  QString out;
  QString err;
};

// The real korubera-setup, with `input` on its standard input.
CommandRun setupCommand(const QStringList& args, const QByteArray& input = {}) {
  QProcess process;
  process.start(QStringLiteral(KORUBERA_SETUP), args);
  process.write(input);
  // Closing the channel gives the command an end of input; one that waits for more would otherwise
  // hang until the timeout.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  // exitCode() is only meaningful after a normal exit, so a crash is reported as -1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

// Through the command as an administrator runs it: server-init twice on a
// fresh database, then server-import twice with the connection read from the
// data folder's settings file.
TEST_F(ServerImport, TheSetUpCommandInitialisesAndMovesInTwiceWithoutDuplicates) {
  const QString fresh = TestCluster::connection(createDatabase());
  // The second run finds the schema in place and must still exit with 0.
  for (int run = 0; run < 2; ++run) {
    const CommandRun init = setupCommand({QStringLiteral("server-init"), fresh});
    EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
  }
  PgConnection server(fresh);
  EXPECT_EQ(count(server, "SELECT max(version) FROM korubera.schema_version"),
            ServerSchema::knownVersion());

  addResult(addUser(QStringLiteral("太郎")), QStringLiteral("理科"), 50,
            QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
  QFile ini(path(QStringLiteral("korubera.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // server-import is given only the folder, so this entry is how it learns which server to use.
  // The file has to be closed before the command starts, or the text could still sit in the
  // buffer.
  ini.write("[Server]\nConnection=" + fresh.toUtf8() + "\n");
  ini.close();
  for (int run = 0; run < 2; ++run) {
    const CommandRun import = setupCommand({QStringLiteral("server-import"), folder_.path()});
    EXPECT_EQ(import.exitCode, 0) << import.err.toStdString();
  }
  // One result and one user after two runs, counted on the connection opened before the imports.
  EXPECT_EQ(count(server, "SELECT count(*) FROM korubera.results"), 1);
  EXPECT_EQ(count(server, "SELECT count(*) FROM korubera.users"), 1);

  const CommandRun bad = setupCommand({QStringLiteral("server-init"), QStringLiteral("host=")});
  // A failure has to show in both places: the exit code for scripts, the error text for the
  // administrator.
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_FALSE(bad.err.isEmpty());
}

namespace {

// Opens a new connection each time because PostgreSQL applies a role's settings at login; one
// already open would keep its old values. SHOW takes no parameters, so the name is appended to the
// statement and must come from the test itself.
QString shownSetting(const QString& connection, const char* setting) {
  PgConnection login(connection);
  return login.exec(QByteArray("SHOW ").append(setting).constData()).text(0, 0);
}

class ServerLogins : public ServerTest {};

// One login role per PC, made by the set-up command with the group's time
// limits; server-init gives the limits to logins made by hand and says so.
TEST_F(ServerLogins, AddLoginMakesARoleWithItsSettingsAndServerInitSaysWhatItSet) {
  // Roles belong to the whole PostgreSQL cluster, not to one database, so a plain "pc7" could
  // clash with a role from another run. The database's name from its tenth character on sets them
  // apart.
  const QString suffix = database_.mid(9);
  const QString pc = QStringLiteral("pc7_") + suffix;
  // The password goes in on standard input, twice, as the command wants it repeated; that keeps it
  // out of the argument list.
  const CommandRun added =
      setupCommand({QStringLiteral("server-add-login"), admin_, pc, QStringLiteral("--learner")},
                   "secret-1\nsecret-1\n");
  ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
  EXPECT_TRUE(added.out.contains(pc));
  EXPECT_TRUE(added.out.contains(QStringLiteral("lock_timeout=5s")));
  // The command reports the name and the limits it set, but must not repeat the password.
  EXPECT_FALSE(added.out.contains(QStringLiteral("secret-1")));
  // Read by logging in as the new role, which proves both that it can connect and that the limit
  // takes effect.
  EXPECT_EQ(shownSetting(TestCluster::connection(database_, pc), "statement_timeout"),
            QStringLiteral("10s"));

  const QString teacher = QStringLiteral("t7_") + suffix;
  EXPECT_EQ(setupCommand(
                {QStringLiteral("server-add-login"), admin_, teacher, QStringLiteral("--teacher")},
                "secret-2\nsecret-2\n")
                .exitCode,
            0);
  // Teachers get 10s for lock_timeout where learners get 5s, so this also shows that the option
  // chose the right group.
  EXPECT_EQ(shownSetting(TestCluster::connection(database_, teacher), "lock_timeout"),
            QStringLiteral("10s"));

  // Passwords that differ, or a name no login may have: nothing is made.
  const QString other = QStringLiteral("pc8_") + suffix;
  const CommandRun differ =
      setupCommand({QStringLiteral("server-add-login"), admin_, other, QStringLiteral("--learner")},
                   "one\ntwo\n");
  EXPECT_NE(differ.exitCode, 0);
  EXPECT_FALSE(differ.err.isEmpty());
  // The two passwords agree here, so the name, with its capitals and its space, is what gets
  // refused.
  EXPECT_NE(setupCommand({QStringLiteral("server-add-login"), admin_, QStringLiteral("Bad Name"),
                          QStringLiteral("--learner")},
                         "x\nx\n")
                .exitCode,
            0);
  PgConnection admin(admin_);
  // A non-zero exit is not enough: the role must not be left behind half made.
  EXPECT_EQ(
      admin.exec("SELECT count(*) FROM pg_roles WHERE rolname = $1", {pgText(other)}).toInt(0, 0),
      0);

  // A login made by hand has no limits of its own until server-init gives
  // it its group's. (Its own role: the shared test logins may have been
  // given theirs by another test already.)
  const QString byHand = QStringLiteral("hand7_") + suffix;
  // CREATE ROLE takes no parameters, so the name is put into the text, unquoted and therefore in
  // lower case. IN ROLE makes it a learner, the membership by which server-init can find it.
  admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE korubera_learner")
                 .arg(byHand)
                 .toUtf8()
                 .constData());
  const QString byHandConnection = TestCluster::connection(database_, byHand);
  // 0 is PostgreSQL's default and means no limit. Checking it first shows that the 5s below come
  // from server-init.
  EXPECT_EQ(shownSetting(byHandConnection, "lock_timeout"), QStringLiteral("0"));
  const CommandRun init = setupCommand({QStringLiteral("server-init"), admin_});
  ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  EXPECT_TRUE(init.out.contains(QStringLiteral("idle_in_transaction_session_timeout=30s")));
  EXPECT_TRUE(init.out.contains(byHand));
  // The group's 5s, as for the login made by the command, so both ways of making a learner end
  // with the same limit.
  EXPECT_EQ(shownSetting(byHandConnection, "lock_timeout"), QStringLiteral("5s"));
  EXPECT_EQ(shownSetting(byHandConnection, "idle_in_transaction_session_timeout"),
            QStringLiteral("30s"));
}

}  // namespace
