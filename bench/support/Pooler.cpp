/*
 * Puts a pgbouncer process in front of a running Cluster, so learners can connect through a pool
 * instead of directly. The constructor picks a free port, writes the two configuration files,
 * starts the process and waits until the port answers. Any failure on the way returns early with
 * started_ unset, so that has to be checked before connection() is used. The destructor stops the
 * process.
 */
#include "Pooler.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ClassroomBench.h"
#include "ProcessorTime.h"

namespace ClassroomBench {

namespace {

// Socket addresses hold the host and port in network byte order, hence htonl and htons.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port of the loopback no one listens on now: the kernel's choice for a
// socket bound to port 0.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  // Gives the port back so that pgbouncer can bind it; 0 is returned when none could be had.
  close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address = loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// The file is closed when this returns, so its text is written out before pgbouncer is started to
// read it.
bool write(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

Pooler::Pooler(const Cluster& cluster, int poolSize, int maxClients) : poolSize_(poolSize) {
  port_ = freePort();
  if (!folder_.isValid() || port_ == 0) return;
  // The logins the learners and the set-up use; with trust, a login not
  // listed here is refused. No password: the cluster trusts the loopback.
  const QString users = folder_.filePath(QStringLiteral("users.txt"));
  const QString config = folder_.filePath(QStringLiteral("pgbouncer.ini"));
  // The * entry forwards any database name to the cluster. In session mode a client keeps its
  // server connection until it disconnects, so with default_pool_size at 20 a 21st client of the
  // same database and user waits for one to leave. DISCARD ALL clears the session, prepared
  // statements included, before the next client gets it.
  const QByteArray ini = QStringLiteral(
                             "[databases]\n"
                             "* = host=127.0.0.1 port=%1\n"
                             "[pgbouncer]\n"
                             "listen_addr = 127.0.0.1\n"
                             "listen_port = %2\n"
                             "unix_socket_dir =\n"
                             "auth_type = trust\n"
                             "auth_file = %3\n"
                             "pool_mode = session\n"
                             "default_pool_size = %4\n"
                             "max_client_conn = %5\n"
                             "max_db_connections = 0\n"
                             "server_reset_query = DISCARD ALL\n"
                             "log_connections = 0\n"
                             "log_disconnections = 0\n")
                             .arg(cluster.port())
                             .arg(port_)
                             .arg(users)
                             .arg(poolSize)
                             .arg(maxClients)
                             .toUtf8();
  // Cluster::prepare() publishes the book over the cluster's own port, so bench_teacher needs no
  // entry here.
  if (!write(users, "\"bench_pc\" \"\"\n\"bench_web\" \"\"\n") || !write(config, ini)) return;
  QStringList arguments;
  // pgbouncer will not run as root: it reads its files first, then becomes
  // the server's own system user.
  if (geteuid() == 0) arguments << QStringLiteral("-u") << QStringLiteral("postgres");
  arguments << config;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral("pgbouncer"), arguments);
  if (!process_.waitForStarted(5000)) {
    std::fprintf(stderr, "pgbouncer did not start: %s\n", qPrintable(process_.errorString()));
    return;
  }
  // A started process does not listen at once, so the port is tried every 50 ms, for about five
  // seconds in all.
  for (int tries = 0; tries < 100 && process_.state() == QProcess::Running; ++tries) {
    if (accepts(port_)) {
      started_ = true;
      std::printf("pgbouncer on 127.0.0.1:%d, session pooling, %d server connections per pool\n",
                  port_, poolSize);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "pgbouncer did not listen on port %d\n", port_);
}

Pooler::~Pooler() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // Asks politely first and kills only after five seconds; the last wait collects the killed
  // process.
  if (!process_.waitForFinished(5000)) process_.kill();
  process_.waitForFinished(1000);
}

QString Pooler::connection(const QString& database, const QString& user) const {
  // arg(port_) fills %1; the two-string arg then fills the lowest markers left, %2 and %3.
  return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(port_).arg(database, user);
}

double Pooler::processorMs() const {
  // pgbouncer is one process of one thread.
  return ProcessorTime::ofProcess(process_.processId());
}

}  // namespace ClassroomBench
