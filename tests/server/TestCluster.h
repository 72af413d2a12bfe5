#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "../store/QStringPrinter.h"

#include "PgConnection.h"

// The tests' own PostgreSQL cluster (pg_cluster.sh), started by the CTest
// fixture before the server tests and removed after them.
namespace TestCluster {

QString port();
// A connection string for `user` on `database` over the loopback.
QString connection(const QString& database, const QString& user = QStringLiteral("postgres"));
// Stops the server (pg_ctl mode "immediate" or "fast") and starts it again
// on the same port.
void stop(const QString& mode = QStringLiteral("immediate"));
void start();

}  // namespace TestCluster

// The SQLSTATE with which the server refuses `sql`, or "(allowed)".
QString sqlStateOf(PgConnection& connection, const char* sql, const QList<PgValue>& params = {});
QString sqlStateOf(PgConnection& connection, const QString& sql);

// Keeps one answer to `question` of `book` for `user` as if given at `when`
// (local time), in a quiz of that one question, of kind 0 (a quiz) or 1 (a
// review), through the set-up's own connection `admin`: a learner's past.
void keepPastAnswer(PgConnection& admin, qint64 user, const QString& book, qint64 question,
                    const QDateTime& when, bool right, int kind = 0);

// A fresh database for each test with the classroom schema installed, and
// login roles in the two roles: two lab PCs and a teacher.
class ServerTest : public testing::Test {
 protected:
  void SetUp() override;

  // A database of its own, without the schema; `suffix` makes role names
  // unique in the cluster.
  static QString createDatabase();
  // Creates a login role that is a member of `groups` (may be empty).
  void createLogin(const QString& name, const QStringList& groups);

  QString database_;
  QString admin_;     // superuser connection to the test's database
  QString learner_;   // a login in korubera_learner
  QString learner2_;  // another one
  QString teacher_;   // a login in korubera_teacher
  QString nobody_;    // a login in neither role
};
