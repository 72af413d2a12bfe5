// Reaching the server: bad connection strings, no server, a server that
// never answers, refused logins and schemas of another version each give a
// clear error with a cause, within seconds.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <thread>

#include "ClassroomClient.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"
#include "TestCluster.h"

namespace {

// The cause of the error connecting with `connection` raises, and how long
// it took to come.
struct Refusal {
  ServerCause cause = ServerCause::Server;
  qint64 milliseconds = 0;
  QString message;
};

Refusal refusalOf(const QString& connection) {
  QElapsedTimer timer;
  timer.start();
  try {
    ClassroomClient client(connection);
    ADD_FAILURE() << "connected with " << connection.toStdString();
  } catch (const ServerError& error) {
    return {error.serverCause(), timer.elapsed(), error.message()};
  }
  return {};
}

// A port of the loopback on which nothing listens.
quint16 closedPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

TEST(ServerConnection, BadConnectionStringsAreRefusedBeforeConnecting) {
  for (const char* connection : {
           "host=127.0.0.1 port",
           "nonsense words",
           "host=127.0.0.1 colour=blue",
           "postgresql://[::1",
           // A password would sit in the clear in korubera.ini or on a command line.
           "host=127.0.0.1 dbname=korubera password=secret",
           "postgresql://pc1:secret@127.0.0.1/korubera",
       }) {
    const Refusal refusal = refusalOf(QString::fromUtf8(connection));
    EXPECT_EQ(refusal.cause, ServerCause::BadConnectionString) << connection;
    EXPECT_FALSE(refusal.message.contains(QStringLiteral("secret"))) << connection;
  }
}

TEST(ServerConnection, NoServerOnThePortIsUnreachable) {
  const Refusal refusal =
      refusalOf(QStringLiteral("host=127.0.0.1 port=%1 dbname=korubera").arg(closedPort()));
  EXPECT_EQ(refusal.cause, ServerCause::Unreachable);
  EXPECT_LT(refusal.milliseconds, 5000);
}

// A port that takes the connection and never answers: the connect time-out
// added to a string without one ends the wait.
TEST(ServerConnection, ServerThatNeverAnswersIsUnreachableWithinTheConnectTimeout) {
  QTcpServer silent;  // never accepts in an event loop: the kernel holds the connection
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const Refusal refusal =
      refusalOf(QStringLiteral("host=127.0.0.1 port=%1 dbname=korubera").arg(silent.serverPort()));
  EXPECT_EQ(refusal.cause, ServerCause::Unreachable);
  EXPECT_GE(refusal.milliseconds, 1000 * (PgConnection::kDefaultConnectSeconds - 1));
  EXPECT_LT(refusal.milliseconds, 1000 * (PgConnection::kDefaultConnectSeconds + 10));
}

class ServerLogin : public ServerTest {};

TEST_F(ServerLogin, UnknownLoginOrDatabaseIsRefusedByTheServer) {
  EXPECT_EQ(refusalOf(TestCluster::connection(database_, QStringLiteral("no_such_login"))).cause,
            ServerCause::LoginRefused);
  EXPECT_EQ(refusalOf(TestCluster::connection(QStringLiteral("no_such_database"))).cause,
            ServerCause::LoginRefused);
}

TEST_F(ServerLogin, DatabaseWithoutTheSchemaIsTooOld) {
  const QString bare = createDatabase();
  EXPECT_EQ(refusalOf(TestCluster::connection(bare)).cause, ServerCause::SchemaTooOld);

  PgConnection admin(admin_);
  admin.exec("DELETE FROM korubera.schema_version");
  EXPECT_EQ(refusalOf(learner_).cause, ServerCause::SchemaTooOld);
}

TEST_F(ServerLogin, SchemaNewerThanTheProgramIsRefused) {
  PgConnection admin(admin_);
  admin.exec("INSERT INTO korubera.schema_version (version) VALUES ($1)",
             {pgInt(ServerSchema::knownVersion() + 1)});
  EXPECT_EQ(refusalOf(learner_).cause, ServerCause::SchemaTooNew);
  EXPECT_EQ(refusalOf(teacher_).cause, ServerCause::SchemaTooNew);
}

// A server that takes a call and does not reply: the call ends after the
// reply time-out with the connection closed, and the next call connects anew.
TEST_F(ServerLogin, CallWithoutAReplyEndsAfterTheReplyTimeout) {
  PgConnection admin(admin_);
  admin.setReplyTimeout(std::chrono::milliseconds(1000));
  QElapsedTimer timer;
  timer.start();
  try {
    admin.exec("SELECT pg_sleep(3)");
    ADD_FAILURE() << "the call waited for its reply";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::ConnectionLost);
  }
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_FALSE(admin.isOpen());
}

// Two statements sent together run as two transactions, the second after
// the first has committed: the first one's rows or error are the call's,
// the second one's failure is not, and the connection serves on.
TEST_F(ServerLogin, AFollowUpStatementRunsInATransactionOfItsOwnAfterTheFirst) {
  PgConnection admin(admin_);
  admin.exec("CREATE TABLE steps (step text, seen bigint)");
  // A statement that adds a row telling how many it saw, or one that fails.
  const auto statement = [](bool fails) {
    return fails ? std::pair<const char*, QList<PgValue>>{"SELECT 1 / 0", {}}
                 : std::pair<const char*, QList<PgValue>>{
                       "INSERT INTO steps SELECT $1, count(*) FROM steps RETURNING seen",
                       {pgText(QStringLiteral("x"))}};
  };
  struct Case {
    const char* what;
    bool firstFails;
    bool followUpFails;
    QString errorState;  // of the call; empty when it returns the first's rows
    qint64 stepsAfter;
  };
  const Case cases[] = {
      {"both succeed", false, false, {}, 2},
      {"the first fails, the follow-up still runs", true, false, QStringLiteral("22012"), 1},
      {"the follow-up fails", false, true, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    admin.exec("TRUNCATE steps");
    const auto [first, firstParams] = statement(c.firstFails);
    const auto [followUp, followUpParams] = statement(c.followUpFails);
    try {
      const PgResult rows = admin.execThen(first, firstParams, followUp, followUpParams);
      EXPECT_TRUE(c.errorState.isEmpty());
      EXPECT_EQ(rows.toInt(0, 0), 0);  // the first saw an empty table
    } catch (const ServerError& error) {
      EXPECT_EQ(error.sqlState(), c.errorState);
    }
    // Had the two shared a transaction, a failure would have undone both.
    EXPECT_EQ(admin.exec("SELECT count(*) FROM steps").toInt(0, 0), c.stepsAfter);
    // The follow-up saw the first one's row committed.
    if (c.stepsAfter == 2) EXPECT_EQ(admin.exec("SELECT max(seen) FROM steps").toInt(0, 0), 1);
  }
}

// The first statement's reply comes back as soon as it has committed, while
// the follow-up still waits on the server; the connection's next call then
// gets its own reply, not the follow-up's.
TEST_F(ServerLogin, AFollowUpStatementDoesNotHoldUpTheFirstOnesReply) {
  PgConnection admin(admin_);
  PgConnection other(admin_);
  admin.setReplyTimeout(std::chrono::seconds(5));
  other.exec("SELECT pg_advisory_lock(4711)");
  const PgResult rows = admin.execThen("SELECT 7", {}, "SELECT 8 FROM pg_advisory_lock(4711)", {});
  EXPECT_EQ(rows.toInt(0, 0), 7);
  const auto followUpWaits = [&] {
    return other.exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")
               .toInt(0, 0) == 1;
  };
  QElapsedTimer waited;
  waited.start();
  while (!followUpWaits() && waited.elapsed() < 5000) QThread::msleep(20);
  EXPECT_TRUE(followUpWaits());
  other.exec("SELECT pg_advisory_unlock(4711)");
  EXPECT_EQ(admin.exec("SELECT 9").toInt(0, 0), 9);
  EXPECT_EQ(admin.execPrepared("SELECT $1::int", {pgInt(10)}).toInt(0, 0), 10);
}

// A connection closed while a follow-up's reply is on the way takes that
// reply first, so that its server connection is idle when it ends (a
// connection pooler gives such a one to the next client, and drops one that
// is in the middle of a reply); a follow-up the server does not finish is
// not waited for until the reply time-out.
TEST_F(ServerLogin, ClosingTakesTheFollowUpsReplyFirstForAShortWhileAtMost) {
  PgConnection admin(admin_);
  admin.exec("CREATE TABLE closed_after (done int)");
  {
    PgConnection closing(admin_);
    closing.execThen("SELECT 1", {}, "INSERT INTO closed_after SELECT 1 FROM pg_sleep(0.3)", {});
  }
  EXPECT_EQ(admin.exec("SELECT count(*) FROM closed_after").toInt(0, 0), 1);

  admin.exec("SELECT pg_advisory_lock(4712)");
  QElapsedTimer closed;
  {
    PgConnection closing(admin_);
    closing.setReplyTimeout(std::chrono::seconds(20));
    closing.execThen("SELECT 1", {}, "SELECT pg_advisory_lock(4712)", {});
    closed.start();
  }
  EXPECT_LT(closed.elapsed(), 10000);
  admin.exec("SELECT pg_advisory_unlock(4712)");
}

// The password comes from libpq's password file, never from the connection
// string: without the file the login is refused, with the wrong password too.
TEST_F(ServerLogin, PasswordComesFromThePasswordFile) {
  PgConnection admin(admin_);
  admin.exec(
      "DO $$ BEGIN CREATE ROLE korubera_password_logins NOLOGIN;"
      " EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
  const QString login = QStringLiteral("pw_") + database_.mid(QStringLiteral("korubera_").size());
  admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'lab-secret'"
                            " IN ROLE korubera_learner, korubera_password_logins")
                 .arg(login)
                 .toUtf8()
                 .constData());
  const QString connection = TestCluster::connection(database_, login);

  QTemporaryDir home;
  const QString passwordFile = home.filePath(QStringLiteral("pgpass"));
  const auto writePasswordFile = [&](const QString& password) {
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("127.0.0.1:%1:%2:%3:%4\n")
                   .arg(TestCluster::port(), database_, login, password)
                   .toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  };
  qputenv("PGPASSFILE", passwordFile.toUtf8());

  EXPECT_EQ(refusalOf(connection).cause, ServerCause::LoginRefused);
  writePasswordFile(QStringLiteral("wrong"));
  EXPECT_EQ(refusalOf(connection).cause, ServerCause::LoginRefused);
  writePasswordFile(QStringLiteral("lab-secret"));
  EXPECT_EQ(ClassroomClient(connection).listBooks().size(), 0);
  qunsetenv("PGPASSFILE");
}

// A login allowed one connection at a time stands for a full server: both
// refuse a start with the same code (53300).
QString soloLogin(PgConnection& admin, const QString& database) {
  const QString login = QStringLiteral("solo_") + database.mid(QStringLiteral("korubera_").size());
  admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 1 IN ROLE korubera_learner")
                 .arg(login)
                 .toUtf8()
                 .constData());
  return TestCluster::connection(database, login);
}

// A start refused for want of a free slot waits its turn: it gets in once
// the connection that held the slot closes.
TEST_F(ServerLogin, AConnectionStartWaitsItsTurnUntilASlotFrees) {
  PgConnection admin(admin_);
  const QString solo = soloLogin(admin, database_);
  auto holder = std::make_unique<PgConnection>(solo);
  QElapsedTimer timer;
  timer.start();
  std::jthread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    holder.reset();
  });
  PgConnection waiting(solo, std::chrono::seconds(20));
  releaser.join();
  EXPECT_GE(timer.elapsed(), 1400);
  EXPECT_EQ(waiting.exec("SELECT 7").toInt(0, 0), 7);
}

// How long a refused start waits, by why it was refused: only a full server
// is asked again, within the turn wait; the server's wording stays as libpq
// gives it by default, without the code and the server's source line.
TEST_F(ServerLogin, OnlyAFullServerIsAskedAgainWithinTheTurnWait) {
  PgConnection admin(admin_);
  const QString solo = soloLogin(admin, database_);
  const PgConnection holder(solo);
  const struct {
    const char* what;
    QString connection;
    qint64 turnWaitMs;
    const char* sqlState;
    qint64 fromMs;
    qint64 beforeMs;
  } cases[] = {
      {"a full login, refused after its turn wait", solo, 2500, "53300", 2500, 2500 + 5000},
      {"an unknown login, refused at once",
       TestCluster::connection(database_, QStringLiteral("no_such_login")), 20000, "28000", 0,
       3000},
      {"an unknown database, refused at once",
       TestCluster::connection(QStringLiteral("no_such_database")), 20000, "3D000", 0, 3000},
  };
  for (const auto& c : cases) {
    QElapsedTimer timer;
    timer.start();
    try {
      PgConnection refused(c.connection, std::chrono::milliseconds(c.turnWaitMs));
      ADD_FAILURE() << c.what << ": connected";
    } catch (const ServerError& error) {
      EXPECT_EQ(error.serverCause(), ServerCause::LoginRefused) << c.what;
      EXPECT_EQ(error.sqlState(), QString::fromLatin1(c.sqlState)) << c.what;
      EXPECT_FALSE(error.message().contains(QLatin1String(c.sqlState))) << c.what;
      EXPECT_FALSE(error.message().contains(QStringLiteral(".c:"))) << c.what;
      EXPECT_TRUE(error.message().contains(QStringLiteral("FATAL:  "))) << c.what;
    }
    EXPECT_GE(timer.elapsed(), c.fromMs) << c.what;
    EXPECT_LT(timer.elapsed(), c.beforeMs) << c.what;
  }
}

TEST_F(ServerLogin, ConnectionStringKeepsItsOwnSettings) {
  // A connect_timeout of its own, and the string's database and login.
  ClassroomClient client(learner_ + QStringLiteral(" connect_timeout=3"));
  EXPECT_EQ(client.connection().userName(), learner_.section(QStringLiteral("user="), 1));
  EXPECT_EQ(client.listBooks().size(), 0);
}

}  // namespace
