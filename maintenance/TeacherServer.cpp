/*
 * Picks the teacher's connection string, or the general server connection when that one is empty.
 */
#include "TeacherServer.h"

#include "Settings.h"

namespace TeacherServer {

QString connectionOf(const Settings& settings) {
  const QString teacher = settings.teacherConnection();
  return teacher.isEmpty() ? settings.serverConnection() : teacher;
}

}  // namespace TeacherServer
