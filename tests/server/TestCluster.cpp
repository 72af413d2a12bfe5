/*
 * Runs the cluster script to stop and start the server, builds connection strings from the port
 * kept in its state directory, and gives each server test its own database and logins. SetUp goes
 * in a fixed order: database, admin connection string, schema, then the roles, which are created
 * through that string. The helpers at the end work on a connection the caller passes in.
 */
#include "TestCluster.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"

namespace TestCluster {
namespace {

// A failed ASSERT leaves only this function, so stop() and start() still return normally and the
// test runs on with the failure recorded.
void runScript(const QStringList& args) {
  QProcess script;
  script.setProcessChannelMode(QProcess::ForwardedChannels);
  script.start(QStringLiteral(KORUBERA_PG_SCRIPT), args);
  // False both when the script could not be started and when it ran past 90 seconds.
  ASSERT_TRUE(script.waitForFinished(90000));
  ASSERT_EQ(script.exitCode(), 0) << "pg_cluster.sh " << args.join(' ').toStdString();
}

}  // namespace

QString port() {
  QFile file(QStringLiteral(KORUBERA_PG_STATE "/port"));
  if (!file.open(QIODevice::ReadOnly)) {
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // empty port goes on into the connection string.
    ADD_FAILURE() << "no test cluster: run the tests through ctest (fixture korubera_pg)";
    return {};
  }
  return QString::fromLatin1(file.readAll()).trimmed();
}

QString connection(const QString& database, const QString& user) {
  // The values go in unquoted, so a name with a space or a quote would break the string.
  return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(port(), database, user);
}

void stop(const QString& mode) {
  runScript({QStringLiteral("stop"), QStringLiteral(KORUBERA_PG_STATE), mode});
}

void start() { runScript({QStringLiteral("start"), QStringLiteral(KORUBERA_PG_STATE)}); }

}  // namespace TestCluster

QString ServerTest::createDatabase() {
  // Names made here, of letters and digits only.
  const QString name = QStringLiteral("korubera_%1")
                           .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
  // A connection needs a database that exists already, hence "postgres".
  PgConnection admin(TestCluster::connection(QStringLiteral("postgres")));
  admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData());
  return name;
}

void ServerTest::createLogin(const QString& name, const QStringList& groups) {
  PgConnection admin(admin_);
  QString sql = QStringLiteral("CREATE ROLE %1 LOGIN").arg(name);
  // IN ROLE with no names is a syntax error, so an empty list leaves the clause out.
  if (!groups.isEmpty()) sql += QStringLiteral(" IN ROLE ") + groups.join(QLatin1Char(','));
  admin.exec(sql.toUtf8().constData());
}

void ServerTest::SetUp() {
  database_ = createDatabase();
  admin_ = TestCluster::connection(database_);
  PgConnection admin(admin_);
  ServerSchema::install(admin);
  // Roles belong to the whole cluster, not to one database: korubera_00000000000000ff gives the
  // learner pc1_00000000000000ff.
  const QString suffix = database_.mid(QStringLiteral("korubera_").size());
  const QString learner = QStringLiteral("pc1_") + suffix;
  const QString learner2 = QStringLiteral("pc2_") + suffix;
  const QString teacher = QStringLiteral("teacher_") + suffix;
  const QString nobody = QStringLiteral("nobody_") + suffix;
  createLogin(learner, {QStringLiteral("korubera_learner")});
  createLogin(learner2, {QStringLiteral("korubera_learner")});
  createLogin(teacher, {QStringLiteral("korubera_teacher")});
  createLogin(nobody, {});
  learner_ = TestCluster::connection(database_, learner);
  learner2_ = TestCluster::connection(database_, learner2);
  teacher_ = TestCluster::connection(database_, teacher);
  nobody_ = TestCluster::connection(database_, nobody);
}

void keepPastAnswer(PgConnection& admin, qint64 user, const QString& book, qint64 question,
                    const QDateTime& when, bool right, int kind) {
  // One statement makes all three rows; the parts cannot see each other's inserts in the tables,
  // so the quiz id and time travel through RETURNING.
  admin.exec(
      "WITH z AS ("
      "  INSERT INTO korubera.quizzes (user_id, book_name, question_count, started_at, kind)"
      "  VALUES ($1, $2, 1, $4::timestamp AT TIME ZONE current_setting('TimeZone'), $6)"
      "  RETURNING quiz_id, started_at),"
      " q AS ("
      "  INSERT INTO korubera.quiz_questions (quiz_id, place, question_id, question, button1,"
      "    button2, button3, answer_pos, explanation)"
      "  SELECT z.quiz_id, 1, $3, '問', '正', '誤1', '誤2', 1, '' FROM z RETURNING quiz_id)"
      " INSERT INTO korubera.answers (quiz_id, place, chosen_pos, chosen_answer, is_right,"
      "   seconds, answered_at)"
      " SELECT q.quiz_id, 1, CASE WHEN $5::boolean THEN 1 ELSE 2 END,"
      "   CASE WHEN $5::boolean THEN 'Correct' ELSE 'Mistake1' END, $5::boolean, 1, z.started_at"
      " FROM q, z",
      {pgInt(user), pgText(book), pgInt(question),
       pgText(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))),
       pgText(right ? QStringLiteral("true") : QStringLiteral("false")), pgInt(kind)});
}

QString sqlStateOf(PgConnection& connection, const char* sql, const QList<PgValue>& params) {
  try {
    connection.exec(sql, params);
  } catch (const ServerError& error) {
    return error.sqlState();
  }
  return QStringLiteral("(allowed)");
}

QString sqlStateOf(PgConnection& connection, const QString& sql) {
  // The temporary bytes live until the call has returned, so the pointer stays valid.
  return sqlStateOf(connection, sql.toUtf8().constData());
}
