/*
 * Loads the folder's users and results whole into JSON arrays, then passes both to one server
 * function and reports the counts. Users come first, because results are sent under the user's
 * name and the number-to-name map must be ready to find it. The server is first used after both
 * tables have been read, so a folder that fails to read leaves it untouched.
 */
#include "FolderImport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "BookPath.h"
#include "FolderTable.h"
#include "PgConnection.h"
#include "ServerSchema.h"
#include "TSession.h"
#include "TableLayout.h"

namespace FolderImport {
namespace {

// A million results take a while to move; the call may wait that long.
constexpr std::chrono::minutes kImportTimeout{10};

}  // namespace

Report run(const QString& folder, PgConnection& admin) {
  Report report;
  TSession session;  // results and users are not protected

  QHash<qint64, QString> names;
  QJsonArray users;
  {
    FolderTable table(session, folder, DataFiles::kUser, FolderTable::Access::ReadOnly);
    for (; !table->Eof(); table->Next()) {
      const QString name = table->AsString(Col::UserName);
      names.insert(table->AsInteger(Col::UserID), name);
      users.append(QJsonObject{{Col::UserName, name}});
    }
  }
  report.usersInFolder = static_cast<int>(users.size());

  QJsonArray results;
  {
    FolderTable table(session, folder, DataFiles::kRecord, FolderTable::Access::ReadOnly);
    for (; !table->Eof(); table->Next()) {
      ++report.resultsInFolder;
      const auto user = names.constFind(table->AsInteger(Col::UserID));
      const QDateTime stored = table->AsDateTime(Col::EDate);
      if (user == names.constEnd() || !stored.isValid()) {
        ++report.resultsSkipped;
        continue;
      }
      // The date goes as UTC with milliseconds: 09:00 on a machine at UTC+9 is sent as
      // 00:00:00.000Z, so it does not depend on the server's time zone.
      results.append(QJsonObject{
          {Col::UserName, user.value()},
          {Col::BookName, table->AsString(Col::BookName)},
          {Col::Rate, table->AsFloat(Col::Rate)},
          {Col::EDate, stored.toUTC().toString(Qt::ISODateWithMs)},
      });
    }
  }

  ServerSchema::requireKnownVersion(admin);
  // Puts the old timeout back on leaving run(), also when exec throws. `previous` is read as
  // `longer` is built, so that must come before setReplyTimeout below.
  struct LongerReply {
    PgConnection& connection;
    std::chrono::milliseconds previous = connection.replyTimeout();
    ~LongerReply() { connection.setReplyTimeout(previous); }
  } longer{admin};
  admin.setReplyTimeout(kImportTimeout);
  const PgResult added = admin.exec(
      "SELECT users_added, results_added FROM korubera.import_folder($1::jsonb, $2::jsonb)",
      {QJsonDocument(users).toJson(QJsonDocument::Compact),
       QJsonDocument(results).toJson(QJsonDocument::Compact)});
  report.usersAdded = static_cast<int>(added.toInt(0, 0));
  report.resultsAdded = static_cast<int>(added.toInt(0, 1));
  return report;
}

}  // namespace FolderImport
