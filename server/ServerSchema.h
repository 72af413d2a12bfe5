#pragma once

#include <vector>

#include "SchemaFiles.h"

class PgConnection;

// The classroom schema on the server, in versions: server/sql/000_roles.sql
// runs at every set-up (roles and schemas, made when missing); each numbered
// file after it is one version, applied once, in order, and recorded in
// korubera.schema_version.
namespace ServerSchema {

// The newest version this program knows.
int knownVersion();

struct Installed {
  int from = 0;  // the version found (0: none)
  int to = 0;    // the version now
};

// Creates or upgrades the schema and the roles, in one transaction under an
// advisory lock, so that two set-ups at once take turns and a failure leaves
// the database as it was. Safe to run again: an up-to-date schema is left as
// it is. `admin` must be allowed to create roles and schemas (a superuser or
// a role with CREATEROLE that owns the database). A schema newer than the
// program knows is refused (ServerCause::SchemaTooNew).
Installed install(PgConnection& admin);
// The same with the given files instead of the compiled-in ones.
Installed install(PgConnection& admin, const std::vector<SchemaFile>& files);

// Checks that the server's schema is the version this program knows: throws
// ServerError with SchemaTooOld (also when it is not set up at all),
// SchemaTooNew, or PermissionDenied when the login may not use it.
void requireKnownVersion(PgConnection& connection);

}  // namespace ServerSchema
