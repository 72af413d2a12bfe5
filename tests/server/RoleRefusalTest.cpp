// What each role may do, proved with raw SQL on a learner's or a teacher's
// own login, not only through the program.
#include <gtest/gtest.h>

#include "ClassroomClient.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

// The teachers' views of the results and answers.
const char* const kReportViews[] = {"Kuser",     "Krecord", "Results",     "Books",
                                    "Questions", "Answers", "LiveQuizzes", "LiveAnswers"};

// The quotes matter because PostgreSQL folds unquoted names to lower case: Kuser becomes
// korubera_report."Kuser", which would not be found as kuser.
QString selectAllOf(const char* view) {
  return QStringLiteral("SELECT * FROM korubera_report.\"%1\"").arg(QLatin1String(view));
}

// The tables and one column of each, for UPDATE.
const QList<std::pair<QString, QString>> kTables = {
    {QStringLiteral("users"), QStringLiteral("user_name")},
    {QStringLiteral("books"), QStringLiteral("book_name")},
    {QStringLiteral("questions"), QStringLiteral("correct")},
    {QStringLiteral("quizzes"), QStringLiteral("book_name")},
    {QStringLiteral("quiz_questions"), QStringLiteral("answer_pos")},
    {QStringLiteral("answers"), QStringLiteral("is_right")},
    {QStringLiteral("results"), QStringLiteral("rate")},
    {QStringLiteral("schema_version"), QStringLiteral("version")},
    {QStringLiteral("limits"), QStringLiteral("value")},
    {QStringLiteral("tests"), QStringLiteral("closed_at")},
};

// Every statement that reads or writes a table directly.
QStringList directStatements() {
  QStringList statements;
  // Five statements for each of the ten tables, so fifty in all. A table missing from kTables is
  // not tried by any test that uses this list.
  for (const auto& [table, column] : kTables) {
    const QString name = QStringLiteral("korubera.") + table;
    // DEFAULT VALUES and a column set to itself need no knowledge of the column types, so one
    // pattern fits each table. In the UPDATE the second argument fills both places of %2: UPDATE
    // korubera.books SET book_name = book_name.
    statements << QStringLiteral("SELECT * FROM %1").arg(name)
               << QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(name)
               << QStringLiteral("UPDATE %1 SET %2 = %2").arg(name, column)
               << QStringLiteral("DELETE FROM %1").arg(name)
               << QStringLiteral("TRUNCATE %1").arg(name);
  }
  return statements;
}

// The privileges `login` holds on the program's tables and views, by
// catalogue, so that they show even where the schema itself is closed.
QStringList tablePrivileges(PgConnection& admin, const QString& login) {
  // The unnest pairs each relation with seven privilege names, and has_table_privilege keeps the
  // pairs that hold, whether granted to the login itself or through a role it inherits from. A row
  // reads like "korubera_report.Krecord SELECT", a form the teacher's test relies on.
  const PgResult rows = admin.exec(
      "SELECT n.nspname || '.' || c.relname || ' ' || p"
      " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace,"
      " unnest(ARRAY['SELECT','INSERT','UPDATE','DELETE','TRUNCATE','REFERENCES','TRIGGER']) p"
      " WHERE n.nspname IN ('korubera', 'korubera_report') AND c.relkind IN ('r', 'v', 'S')"
      " AND has_table_privilege($1, c.oid, p) ORDER BY 1",
      {pgText(login)});
  QStringList list;
  for (int row = 0; row < rows.rows(); ++row) list << rows.text(row, 0);
  return list;
}

// Takes what stands between the first "user=" and the next space: "host=a user=pc1 dbname=b" gives
// "pc1". A string without "user=" gives an empty name, and a quoted name containing a space would
// be cut short.
QString loginOf(const QString& connection) {
  return connection.section(QStringLiteral("user="), 1).section(QLatin1Char(' '), 0, 0);
}

// Adds nothing to ServerTest but a suite name; the connection strings learner_, teacher_, nobody_
// and admin_ are inherited.
class RoleRefusal : public ServerTest {};

TEST_F(RoleRefusal, LearnerCannotReadOrWriteAnyTable) {
  PgConnection learner(learner_);
  // 42501 is PostgreSQL's insufficient_privilege. Comparing the code, not just expecting an error,
  // keeps a syntax error or a missing column from passing as a refusal.
  for (const QString& sql : directStatements())
    EXPECT_EQ(sqlStateOf(learner, sql), QStringLiteral("42501")) << sql.toStdString();
  for (const char* view : kReportViews)
    EXPECT_EQ(sqlStateOf(learner, selectAllOf(view)), QStringLiteral("42501")) << view;
  PgConnection admin(admin_);
  // PostgreSQL refuses at a closed schema before it looks at the table, so the statements above
  // cannot show a grant left on a table behind it. The catalogue query can, and an unexpected
  // grant is printed by name.
  EXPECT_EQ(tablePrivileges(admin, loginOf(learner_)), QStringList());
}

TEST_F(RoleRefusal, LearnerCannotCallTeacherOrOwnerFunctionsNorBecomeTheOwner) {
  PgConnection learner(learner_);
  // The list covers four ways round the roles: calling functions meant for others, switching role,
  // creating objects in the API schema, and changing or dropping a function that learners may
  // call. Both forms of publish_book are tried because PostgreSQL grants EXECUTE for each
  // signature separately. The signatures must exist, or the call ends in "undefined function"
  // instead of 42501.
  for (const char* sql : {
           "SELECT korubera_api.publish_book('本', '[]')",
           "SELECT korubera_api.publish_book('本', '[]', 1, true)",
           "SELECT * FROM korubera.import_folder('[]', '[]')",
           "SELECT korubera.quiz_rate(1, 1)",
           "SELECT korubera_api.open_test('本')",
           "SELECT korubera_api.close_test('本')",
           "SELECT korubera.checked_name('x', 20)",
           "SET ROLE korubera_owner",
           "SET ROLE korubera_teacher",
           "CREATE TABLE korubera_api.notes (a integer)",
           "CREATE FUNCTION korubera_api.mine() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
           "ALTER FUNCTION korubera_api.finish(uuid) SECURITY INVOKER",
           "DROP FUNCTION korubera_api.finish(uuid)",
       })
    EXPECT_EQ(sqlStateOf(learner, QString::fromUtf8(sql)), QStringLiteral("42501")) << sql;
}

// A learner's only way to a result is finish(), which computes it from the
// recorded answers: a second call stores nothing, and a made-up token finds
// no quiz.
TEST_F(RoleRefusal, LearnerCannotStoreAResultOfItsOwnMaking) {
  ClassroomClient teacher(teacher_);
  teacher.publishBook(QStringLiteral("本"), {{1,
                                              QStringLiteral("問"),
                                              QStringLiteral("正"),
                                              QStringLiteral("誤1"),
                                              QStringLiteral("誤2"),
                                              {}}});

  // From here the calls go out as plain SQL, with no ClassroomClient between, so what stops the
  // learner has to be the server.
  PgConnection learner(learner_);
  const qint64 user = learner.exec("SELECT korubera_api.register_user('六郎')").toInt(0, 0);
  const PgResult quiz =
      learner.exec("SELECT token FROM korubera_api.start_quiz($1, '本')", {pgInt(user)});
  // The token is all that answer() and finish() are given to find the quiz; neither call names the
  // user.
  const QUuid token = quiz.toUuid(0, 0);
  learner.exec("SELECT * FROM korubera_api.answer($1, 1, 1, 1.0)", {pgUuid(token)});
  const PgResult first =
      learner.exec("SELECT rate, edate FROM korubera_api.finish($1)", {pgUuid(token)});
  const PgResult second =
      learner.exec("SELECT rate, edate FROM korubera_api.finish($1)", {pgUuid(token)});
  // An equal rate alone would prove little, as the same answers give the same rate. The equal date
  // shows that the second call returned the stored result and did not make a new one.
  EXPECT_EQ(second.text(0, 0), first.text(0, 0));
  EXPECT_EQ(second.text(0, 1), first.text(0, 1));

  // A well-formed random UUID gets past the type check, so the refusal comes from the lookup:
  // KR003, the functions' own code, and not a cast error.
  const QUuid madeUp = QUuid::createUuid();
  EXPECT_EQ(sqlStateOf(learner, QStringLiteral("SELECT * FROM korubera_api.answer('%1', 1, 1, 1)")
                                    .arg(madeUp.toString(QUuid::WithoutBraces))),
            QStringLiteral("KR003"));
  EXPECT_EQ(sqlStateOf(learner, QStringLiteral("SELECT * FROM korubera_api.finish('%1')")
                                    .arg(madeUp.toString(QUuid::WithoutBraces))),
            QStringLiteral("KR003"));
  // The user and the book are real, so the missing privilege is what stands in the way of this
  // row.
  EXPECT_EQ(
      sqlStateOf(learner, QStringLiteral("INSERT INTO korubera.results (user_id, book_name, rate)"
                                         " VALUES (%1, '本', 100)")
                              .arg(user)),
      QStringLiteral("42501"));

  PgConnection admin(admin_);
  // One row, from the first finish(); neither the second call nor the INSERT left another. The
  // administrator counts, since the learner cannot read the table.
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.results").toInt(0, 0), 1);
}

// The teacher publishes and reads every report view, and writes nothing
// directly; the quiz's functions are the learners'.
TEST_F(RoleRefusal, TeacherReadsTheViewsAndWritesOnlyByPublishing) {
  PgConnection teacher(teacher_);
  for (const QString& sql : directStatements())
    EXPECT_EQ(sqlStateOf(teacher, sql), QStringLiteral("42501")) << sql.toStdString();
  for (const char* sql : {
           "SELECT korubera_api.register_user('七郎')",
           "SELECT * FROM korubera_api.start_quiz(1, '本')",
           "SELECT * FROM korubera_api.test_review(gen_random_uuid())",
           "SELECT * FROM korubera.import_folder('[]', '[]')",
           "INSERT INTO korubera_report.\"Krecord\" VALUES (1, '本', 100, now())",
           "DELETE FROM korubera_report.\"Krecord\"",
           "UPDATE korubera_report.\"Kuser\" SET \"UserName\" = 'x'",
       })
    EXPECT_EQ(sqlStateOf(teacher, QString::fromUtf8(sql)), QStringLiteral("42501")) << sql;
  // sqlStateOf answers "(allowed)" for a statement that succeeds, so this is the counterpart to
  // the refusals above.
  for (const char* view : kReportViews)
    EXPECT_EQ(sqlStateOf(teacher, selectAllOf(view)), QStringLiteral("(allowed)")) << view;

  PgConnection admin(admin_);
  const QStringList privileges = tablePrivileges(admin, loginOf(teacher_));
  // One SELECT for each view makes eight entries. A further privilege breaks the count, and one of
  // another kind or in another schema breaks the checks below. A new view the teacher may read
  // must also be added to kReportViews.
  EXPECT_EQ(privileges.size(), qsizetype(std::size(kReportViews)));
  for (const QString& privilege : privileges)
    EXPECT_TRUE(privilege.startsWith(QStringLiteral("korubera_report.")) &&
                privilege.endsWith(QStringLiteral(" SELECT")))
        << privilege.toStdString();
}

// A login in neither role cannot use the program's functions at all, and the
// client says so.
TEST_F(RoleRefusal, LoginWithoutARoleIsRefusedWithACause) {
  PgConnection nobody(nobody_);
  // Even asking for the schema version is refused, so a login needs a role before it can make its
  // first call.
  EXPECT_EQ(sqlStateOf(nobody, QStringLiteral("SELECT korubera_api.schema_version()")),
            QStringLiteral("42501"));
  EXPECT_EQ(sqlStateOf(nobody, QStringLiteral("SELECT korubera_api.register_user('x')")),
            QStringLiteral("42501"));
  try {
    // The constructor itself must throw. The login can connect, as `nobody` above shows, so the
    // cause has to tell a missing permission from a server out of reach.
    ClassroomClient client(nobody_);
    ADD_FAILURE() << "a login without a role was accepted";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::PermissionDenied);
  }
}

// Functions run as their owner with a fixed search path, so a learner's own
// objects cannot stand in for the program's.
TEST_F(RoleRefusal, ServerFunctionsAreSecurityDefinerWithAFixedSearchPath) {
  PgConnection admin(admin_);
  const PgResult functions = admin.exec(
      "SELECT p.proname, p.prosecdef, pg_get_userbyid(p.proowner),"
      " coalesce(array_to_string(p.proconfig, ','), '')"
      " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
      " WHERE n.nspname = 'korubera_api' ORDER BY 1");
  // Without a lower bound an empty result would skip the loop and pass with nothing checked.
  ASSERT_GE(functions.rows(), 8);
  for (int row = 0; row < functions.rows(); ++row) {
    SCOPED_TRACE(functions.text(row, 0).toStdString());
    EXPECT_TRUE(functions.toBool(row, 1));
    EXPECT_EQ(functions.text(row, 2), QStringLiteral("korubera_owner"));
    // Naming pg_temp last matters: left out, it would be searched first for tables, and a caller's
    // temporary table could take the place of a real one. The whole configuration is compared, so
    // another SET on a function fails here too.
    EXPECT_EQ(functions.text(row, 3), QStringLiteral("search_path=pg_catalog, pg_temp"));
  }
  const PgResult owner =
      admin.exec("SELECT rolcanlogin, rolsuper FROM pg_roles WHERE rolname = 'korubera_owner'");
  // The functions run with this role's rights, so it must be neither a superuser nor a role that
  // can log in.
  EXPECT_FALSE(owner.toBool(0, 0));
  EXPECT_FALSE(owner.toBool(0, 1));
}

}  // namespace
