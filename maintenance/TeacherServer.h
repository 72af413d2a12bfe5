#pragma once

#include <QString>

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
