#include "LoginRoles.h"

#include <QRegularExpression>

#include "PgConnection.h"
#include "ServerError.h"

namespace LoginRoles {
namespace {

// Runs a statement that the server composed with format(), so that names and
// values are quoted by the server itself.
void execFormatted(PgConnection& admin, const char* format, const QList<PgValue>& params) {
  const QByteArray sql = admin.exec(format, params).text(0, 0).toUtf8();
  admin.exec(sql.constData());
}

}  // namespace

QString groupRole(Group group) {
  return group == Group::Learner ? QStringLiteral("korubera_learner")
                                 : QStringLiteral("korubera_teacher");
}

QList<std::pair<QString, QString>> settingsOf(Group group) {
  // The program waits 15 s for a reply: a learner's statement or lock wait
  // ends before that with a clear message. A transaction left open (a
  // client that stopped halfway) is ended within half a minute.
  if (group == Group::Learner)
    return {{QStringLiteral("idle_in_transaction_session_timeout"), QStringLiteral("30s")},
            {QStringLiteral("statement_timeout"), QStringLiteral("10s")},
            {QStringLiteral("lock_timeout"), QStringLiteral("5s")}};
  // Reports may read long; a teacher's waits for locks still end.
  return {{QStringLiteral("idle_in_transaction_session_timeout"), QStringLiteral("60s")},
          {QStringLiteral("lock_timeout"), QStringLiteral("10s")}};
}

QString settingsText(Group group) {
  QStringList parts;
  for (const auto& [name, value] : settingsOf(group))
    parts << QStringLiteral("%1=%2").arg(name, value);
  return parts.join(QStringLiteral(", "));
}

QStringList loginsIn(PgConnection& admin, Group group) {
  const PgResult rows = admin.exec(
      "SELECT r.rolname FROM pg_catalog.pg_roles r"
      " WHERE r.rolcanlogin AND pg_catalog.pg_has_role(r.oid, $1, 'MEMBER')"
      " AND NOT r.rolsuper ORDER BY 1",
      {pgText(groupRole(group))});
  QStringList logins;
  for (int row = 0; row < rows.rows(); ++row) logins << rows.text(row, 0);
  return logins;
}

void applySettings(PgConnection& admin, const QString& login, Group group) {
  for (const auto& [name, value] : settingsOf(group))
    execFormatted(
        admin,
        "SELECT pg_catalog.format('ALTER ROLE %I SET %I = %L', $1::text, $2::text, $3::text)",
        {pgText(login), pgText(name), pgText(value)});
}

bool validName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
  return pattern.match(name).hasMatch() && !name.startsWith(QLatin1String("korubera_")) &&
         !name.startsWith(QLatin1String("pg_"));
}

void create(PgConnection& admin, const QString& name, Group group, const QByteArray& password) {
  if (!validName(name))
    throw ServerError(ServerCause::BadValue,
                      QStringLiteral("ログインロールの名前「%1」は使えません。英小文字、数字、_ "
                                     "の 63 文字までで、korubera_ と pg_ で始まらない名前にして"
                                     "ください")
                          .arg(name));
  if (admin.exec("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", {pgText(name)}).rows() > 0)
    throw ServerError(ServerCause::BadValue,
                      QStringLiteral("ログインロール「%1」はすでにあります").arg(name));
  const QByteArray verifier = admin.scramVerifier(password, name);
  admin.inTransaction([&] {
    execFormatted(admin,
                  "SELECT pg_catalog.format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I',"
                  " $1::text, $2::text, $3::text)",
                  {pgText(name), verifier, pgText(groupRole(group))});
    applySettings(admin, name, group);
  });
}

}  // namespace LoginRoles
