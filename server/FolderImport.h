#pragma once

#include <QString>

class PgConnection;

// Moving a data folder's users and results onto the classroom server.
namespace FolderImport {

struct Report {
  int usersInFolder = 0;
  int resultsInFolder = 0;
  int resultsSkipped = 0;  // no user of that number in Kuser.DB, or no date
  int usersAdded = 0;
  int resultsAdded = 0;
};

// Reads Kuser.DB and Krecord.DB of `folder` and moves them in through
// `admin` (the set-up's connection) in one transaction: users are matched by
// name, results are remapped to the server's user numbers, and a result
// already moved in is not added again, so running it twice adds nothing.
// Dates are the folder's local times, read in this machine's time zone.
// Results whose user is not in Kuser.DB are left out, as the reports leave
// them out. Throws StoreError for the folder, ServerError for the server.
Report run(const QString& folder, PgConnection& admin);

}  // namespace FolderImport
