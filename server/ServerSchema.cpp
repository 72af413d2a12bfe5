/*
 * Brings a server database up to the newest schema version among a list of SQL files, and checks
 * at connection time that the database and the program agree. The number at the start of a file
 * name is its version, and the highest row of korubera.schema_version says how far a database has
 * come. Both paths measure that against the highest file number.
 */
#include "ServerSchema.h"

#include <QByteArray>

#include "PgConnection.h"
#include "ServerError.h"

namespace ServerSchema {
namespace {

// Keys of the advisory locks of the set-up ("KRTB", 1) and the import ("KRTB", 2).
constexpr const char* kLockSetUp = "SELECT pg_advisory_xact_lock(1263686210, 1)";

// "001_classroom.sql" gives 1 and "000_roles.sql" gives 0. A prefix that is not a number also
// gives 0, which would make the file run at every set-up.
int versionOf(const SchemaFile& file) { return QByteArray(file.name).left(3).toInt(); }

int highestVersion(const std::vector<SchemaFile>& files) {
  int highest = 0;
  for (const SchemaFile& file : files) highest = qMax(highest, versionOf(file));
  return highest;
}

ServerError tooNew(int found, int known) {
  return ServerError(
      ServerCause::SchemaTooNew,
      QStringLiteral("サーバーの形式 %1、このコルベラの形式 %2").arg(found).arg(known));
}

}  // namespace

int knownVersion() { return highestVersion(schemaFiles()); }

Installed install(PgConnection& admin) { return install(admin, schemaFiles()); }

Installed install(PgConnection& admin, const std::vector<SchemaFile>& files) {
  Installed installed;
  admin.inTransaction([&] {
    // Taken before the version is read, so that another set-up cannot apply the same files in
    // between.
    admin.exec(kLockSetUp);
    for (const SchemaFile& file : files)
      if (versionOf(file) == 0) admin.execScript(file.sql);
    // Everything made from here on belongs to the owner role.
    admin.exec("SET LOCAL ROLE korubera_owner");
    admin.exec(
        "CREATE TABLE IF NOT EXISTS korubera.schema_version ("
        " version integer PRIMARY KEY,"
        " applied_at timestamptz NOT NULL DEFAULT now())");
    installed.from =
        admin.exec("SELECT coalesce(max(version), 0) FROM korubera.schema_version").toInt(0, 0);
    const int known = highestVersion(files);
    if (installed.from > known) throw tooNew(installed.from, known);
    installed.to = installed.from;
    // The files must come in ascending order: with version 1 found and files 0 to 3, files 2 and 3
    // run and `to` ends as 3, the last one applied.
    for (const SchemaFile& file : files) {
      const int version = versionOf(file);
      if (version <= installed.from) continue;
      admin.execScript(file.sql);
      admin.exec("INSERT INTO korubera.schema_version (version) VALUES ($1)", {pgInt(version)});
      installed.to = version;
    }
  });
  return installed;
}

void requireKnownVersion(PgConnection& connection) {
  const PgResult result = connection.exec("SELECT korubera_api.schema_version()");
  // A null version counts as 0, and so as too old.
  const int found = result.isNull(0, 0) ? 0 : static_cast<int>(result.toInt(0, 0));
  const int known = knownVersion();
  if (found < known)
    throw ServerError(
        ServerCause::SchemaTooOld,
        QStringLiteral("サーバーの形式 %1、このコルベラの形式 %2").arg(found).arg(known));
  if (found > known) throw tooNew(found, known);
}

}  // namespace ServerSchema
