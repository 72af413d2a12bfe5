#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class PgConnection;

// The login roles of the classroom: one per lab PC (or class) in
// korubera_learner, and the teachers' in korubera_teacher. Settings made on
// a group role are not inherited by its members in PostgreSQL, so each login
// role gets its group's settings itself: time limits that end a learner's
// transaction left open and a statement or lock wait that never ends.
namespace LoginRoles {

enum class Group { Learner, Teacher };

// "korubera_learner" or "korubera_teacher".
QString groupRole(Group group);

// The settings a login role of `group` gets: (name, value) pairs.
QList<std::pair<QString, QString>> settingsOf(Group group);
// The same as one line, "name=value, ...", for what the commands print.
QString settingsText(Group group);

// Every role that may log in and is a member of the group's role, ascending.
QStringList loginsIn(PgConnection& admin, Group group);

// Gives `login` the settings of `group` (ALTER ROLE ... SET).
void applySettings(PgConnection& admin, const QString& login, Group group);

// Whether `name` is usable as a login role: 1 to 63 of a-z, 0-9 and "_",
// not starting with a digit, and not "korubera_..." nor "pg_...".
bool validName(const QString& name);

// Creates the login role `name` in `group` with `password`, of which only
// its SCRAM verifier is sent, and gives it the group's settings. Throws
// ServerError (BadValue for a name validName refuses or a role that exists).
void create(PgConnection& admin, const QString& name, Group group, const QByteArray& password);

}  // namespace LoginRoles
