#include "TeacherServer.h"

#include "ClassroomClient.h"
#include "Settings.h"
#include "TableLayout.h"

namespace TeacherServer {

QString connectionOf(const Settings& settings) {
  const QString teacher = settings.teacherConnection();
  return teacher.isEmpty() ? settings.serverConnection() : teacher;
}

}  // namespace TeacherServer

ServerReports::ServerReports(QString connectionString)
    : connectionString_(std::move(connectionString)) {}

ServerReports::~ServerReports() = default;

ClassroomClient& ServerReports::client() {
  if (!client_) client_ = std::make_unique<ClassroomClient>(connectionString_);
  return *client_;
}

QStringList ServerReports::resultBookNames() { return client().resultBookNames(); }

QStringList ServerReports::resultColumns() {
  return {Col::BookName, Col::UserName, Col::Rate, Col::EDate};
}

QList<QList<QVariant>> ServerReports::results(const QString& bookName, ReportQueries::Order order) {
  const QList<Classroom::ResultRow> found = client().results(
      bookName, order == ReportQueries::Order::ByRate ? Classroom::ResultOrder::ByRate
                                                      : Classroom::ResultOrder::ByUserAndDate);
  QList<QList<QVariant>> rows;
  rows.reserve(found.size());
  for (const Classroom::ResultRow& row : found)
    rows.append({row.bookName, row.userName, row.rate, row.stored});
  return rows;
}
