#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "ReportQueries.h"

class ClassroomClient;
class Settings;

// The classroom server as maintenance reaches it: through [Server]
// TeacherConnection, or else [Server] Connection, when the program runs in
// classroom mode. Which login may do what is the server's own rule: a
// learner's login is refused whatever was typed at the login prompt.
namespace TeacherServer {

// The connection string maintenance uses; empty when no server is configured
// and maintenance works on the data folder alone.
QString connectionOf(const Settings& settings);

}  // namespace TeacherServer

// What the maintenance windows read from the server, shaped like the rows
// the data folder's queries give them, so that the same windows show either.
// Connects at the first call and again after a lost connection. Every
// failure throws ServerError (a StoreError).
class ServerReports {
 public:
  explicit ServerReports(QString connectionString);
  ~ServerReports();

  const QString& connectionString() const { return connectionString_; }

  // Every book name that has results, ascending.
  QStringList resultBookNames();
  // The columns of results(): BookName, UserName, Rate, EDate.
  static QStringList resultColumns();
  // The book's results joined with their users' names, in `order`.
  QList<QList<QVariant>> results(const QString& bookName, ReportQueries::Order order);

 private:
  ClassroomClient& client();

  QString connectionString_;
  std::unique_ptr<ClassroomClient> client_;
};
