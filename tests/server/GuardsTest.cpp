// What a hostile learner's own login can no longer do on the server: hold
// up the teacher with a transaction left open or an advisory lock, register
// names the desktop refuses, or fill the server with users and quizzes. Each
// proved with raw SQL on the learner's login.
#include <gtest/gtest.h>

#include "ClassroomClient.h"
#include "Cp932.h"
#include "LoginRoles.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "TestCluster.h"
#include "TextRules.h"

using namespace Classroom;

namespace {

QList<BookRow> numberedBook(int count, const QString& tag) {
  QList<BookRow> rows;
  for (int i = 1; i <= count; ++i)
    rows.append({i,
                 tag + QString::number(i),
                 QStringLiteral("正"),
                 QStringLiteral("誤1"),
                 QStringLiteral("誤2"),
                 {}});
  return rows;
}

QString show(PgConnection& connection, const char* setting) {
  return connection.exec(QByteArray("SHOW ").append(setting).constData()).text(0, 0);
}

class Guards : public ServerTest {};

// Settings of a group role are not inherited by its members: the login roles
// themselves carry them, made by server-add-login's own code, and given to
// the logins made by hand when server-init runs.
TEST_F(Guards, LearnerLoginsCarryTheTimeLimitsThemselves) {
  PgConnection admin(admin_);
  const QString made = QStringLiteral("pc9_") + database_.mid(9);
  LoginRoles::create(admin, made, LoginRoles::Group::Learner, "a-password");
  PgConnection fresh(TestCluster::connection(database_, made));
  EXPECT_EQ(show(fresh, "idle_in_transaction_session_timeout"), QStringLiteral("30s"));
  EXPECT_EQ(show(fresh, "statement_timeout"), QStringLiteral("10s"));
  EXPECT_EQ(show(fresh, "lock_timeout"), QStringLiteral("5s"));
  // Only the verifier reached the server.
  EXPECT_TRUE(admin.exec("SELECT rolpassword FROM pg_authid WHERE rolname = $1", {pgText(made)})
                  .text(0, 0)
                  .startsWith(QStringLiteral("SCRAM-SHA-256$")));
  EXPECT_EQ(ClassroomClient(TestCluster::connection(database_, made)).listBooks().size(), 0);

  // The fixture's learner was made by hand, as an older README said.
  {
    PgConnection byHand(learner_);
    EXPECT_EQ(show(byHand, "lock_timeout"), QStringLiteral("0"));
  }
  for (const QString& login : LoginRoles::loginsIn(admin, LoginRoles::Group::Learner))
    LoginRoles::applySettings(admin, login, LoginRoles::Group::Learner);
  PgConnection byHand(learner_);
  EXPECT_EQ(show(byHand, "idle_in_transaction_session_timeout"), QStringLiteral("30s"));
  EXPECT_EQ(show(byHand, "lock_timeout"), QStringLiteral("5s"));
  PgConnection teacher(teacher_);
  EXPECT_EQ(show(teacher, "lock_timeout"), QStringLiteral("0"));  // not a learner

  for (const char* bad : {"Lab", "1pc", "korubera_x", "pg_x", "a b", "a;drop", ""})
    EXPECT_FALSE(LoginRoles::validName(QString::fromUtf8(bad))) << bad;
}

// A learner may switch its own time limits off; then nothing it holds may
// stand in the teacher's way.
TEST_F(Guards, ALearnersOpenTransactionDoesNotHoldUpPublishing) {
  ClassroomClient teacher(teacher_);
  teacher.publishBook(QStringLiteral("本"), numberedBook(2, QStringLiteral("旧")));
  PgConnection learner(learner_);
  learner.exec("SET idle_in_transaction_session_timeout = 0");
  const qint64 user = learner.exec("SELECT korubera_api.register_user('六郎')").toInt(0, 0);
  learner.exec("BEGIN");
  const QUuid token =
      learner.exec("SELECT token FROM korubera_api.start_quiz($1, '本')", {pgInt(user)})
          .toUuid(0, 0);

  // Before, start_quiz locked the book FOR SHARE until the learner's commit.
  EXPECT_EQ(teacher.publishBook(QStringLiteral("本"), numberedBook(3, QStringLiteral("新"))), 3);
  learner.exec("COMMIT");
  // The quiz kept the questions it was given.
  EXPECT_EQ(learner.exec("SELECT question FROM korubera_api.next_question($1)", {pgUuid(token)})
                .text(0, 0),
            QStringLiteral("旧1"));
}

TEST_F(Guards, NoLearnerCanTakeTheImportsLockNorHoldItUp) {
  PgConnection learner(learner_);
  learner.exec("BEGIN");
  EXPECT_EQ(sqlStateOf(learner, "LOCK TABLE korubera.import_turn"), QStringLiteral("42501"));
  learner.exec("ROLLBACK");
  // The advisory lock the import used to wait for.
  learner.exec("SELECT pg_advisory_lock(1263686210, 2)");
  PgConnection admin(admin_);
  admin.exec("BEGIN");
  EXPECT_EQ(admin
                .exec("SELECT users_added FROM korubera.import_folder("
                      "'[{\"UserName\": \"七郎\"}]', '[]')")
                .toInt(0, 0),
            1);
  admin.exec("COMMIT");
}

// The desktop's rule (TextRules for names, then code page 932 in the forms
// Windows users type) and the server's, on one table of names.
TEST_F(Guards, DesktopAndServerRefuseTheSameNames) {
  const QString names[] = {
      QStringLiteral("太郎"),
      QString(),
      QStringLiteral("山田 花子"),
      QStringLiteral("①髙ｱｲｳ"),
      QStringLiteral("波〜線"),  // stored with FULLWIDTH TILDE, as the desktop types it
      QStringLiteral("a—b‖c−d¢£¬"),
      QStringLiteral("１２３４５６７８９０"),  // 20 bytes
      QStringLiteral("山田\n花子"),
      QStringLiteral("山田\r"),
      QStringLiteral("\t"),
      QStringLiteral("a\u001Fb"),
      QStringLiteral("a\u007F"),
      QStringLiteral("a\u0085"),
      QStringLiteral("\u202E林"),
      QStringLiteral("林\u2066"),
      QStringLiteral("林\u200E"),
      QStringLiteral("林\u061C"),
      QStringLiteral("é"),
      QStringLiteral("😀"),
      QStringLiteral("한국"),
  };
  PgConnection learner(learner_);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString typed = cp932::withCp932Forms(name);
    const bool desktopRefuses =
        TextRules::firstForbidden(typed, TextRules::LineBreaks::Refused).has_value() ||
        cp932::firstUnmappable(typed).has_value();
    const QString state =
        sqlStateOf(learner, "SELECT korubera_api.register_user($1)", {pgText(name)});
    EXPECT_EQ(state == QStringLiteral("KR011"), desktopRefuses) << state.toStdString();
    if (!desktopRefuses) {
      EXPECT_EQ(state, QStringLiteral("(allowed)"));
      PgConnection admin(admin_);
      EXPECT_EQ(
          admin.exec("SELECT count(*) FROM korubera.users WHERE user_name = $1", {pgText(typed)})
              .toInt(0, 0),
          1);
    }
    // The program refuses them before they are sent.
    if (desktopRefuses) {
      try {
        ClassroomClient(learner_).registerUser(name);
        ADD_FAILURE() << "refused name registered";
      } catch (const ServerError& error) {
        EXPECT_TRUE(error.serverCause() == ServerCause::NameRefused ||
                    error.serverCause() == ServerCause::BadValue);
      }
    }
  }
  PgConnection admin(admin_);
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.users").toInt(0, 0), 7);
  // Longer than 20 bytes is refused, not cut, by the server.
  EXPECT_EQ(sqlStateOf(learner, "SELECT korubera_api.register_user($1)",
                       {pgText(QStringLiteral("１２３４５６７８９０a"))}),
            QStringLiteral("KR007"));
}

// The limits of korubera.limits, per login role: another PC's login is not
// affected, and names registered before may still log in.
TEST_F(Guards, EachLoginAddsOnlySoManyUsersAndQuizzesAndKeepsFewUnfinished) {
  PgConnection admin(admin_);
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.limits WHERE value > 0").toInt(0, 0), 4);
  admin.exec(
      "UPDATE korubera.limits SET value = CASE name"
      " WHEN 'users_per_login_per_hour' THEN 3 WHEN 'quizzes_per_login_per_hour' THEN 4"
      " WHEN 'unfinished_per_user' THEN 2 WHEN 'unfinished_per_login' THEN 3 END");
  ClassroomClient(teacher_).publishBook(QStringLiteral("本"),
                                        numberedBook(1, QStringLiteral("問")));

  ClassroomClient learner(learner_);
  const qint64 a = learner.registerUser(QStringLiteral("一"));
  const qint64 b = learner.registerUser(QStringLiteral("二"));
  learner.registerUser(QStringLiteral("三"));
  const auto refusal = [](auto&& call) -> QString {
    try {
      call();
    } catch (const ServerError& error) {
      EXPECT_EQ(error.serverCause(), ServerCause::LimitReached);
      return error.message();
    }
    return QStringLiteral("(allowed)");
  };
  EXPECT_TRUE(refusal([&] {
                learner.registerUser(QStringLiteral("四"));
              }).contains(QStringLiteral("1 時間に登録できる名前の数")));
  EXPECT_EQ(learner.registerUser(QStringLiteral("一")), a);
  ClassroomClient otherPc(learner2_);
  const qint64 c = otherPc.registerUser(QStringLiteral("四"));

  learner.startQuiz(a, QStringLiteral("本"));
  learner.startQuiz(a, QStringLiteral("本"));
  EXPECT_TRUE(refusal([&] {
                learner.startQuiz(a, QStringLiteral("本"));
              }).contains(QStringLiteral("この名前の、終わっていない出題の数")));
  const QuizStart done = learner.startQuiz(b, QStringLiteral("本"));
  EXPECT_TRUE(refusal([&] {
                learner.startQuiz(b, QStringLiteral("本"));
              }).contains(QStringLiteral("このログインの、終わっていない出題の数")));
  // Finishing one makes room for another unfinished one, until the hour's
  // number of quizzes is reached.
  learner.answer(done.token, 1, 1, 1.0);
  learner.finish(done.token);
  learner.startQuiz(b, QStringLiteral("本"));
  EXPECT_TRUE(refusal([&] {
                learner.startQuiz(c, QStringLiteral("本"));
              }).contains(QStringLiteral("1 時間に始められる出題の数")));
  otherPc.startQuiz(c, QStringLiteral("本"));

  // The learner can neither read nor change the limits.
  PgConnection raw(learner_);
  EXPECT_EQ(sqlStateOf(raw, "UPDATE korubera.limits SET value = 1000000"), QStringLiteral("42501"));
  EXPECT_EQ(sqlStateOf(raw, "SELECT korubera.checked_name('x', 20)"), QStringLiteral("42501"));
}

}  // namespace
