#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace ClassroomBench {

class Cluster;

// A connection pooler (Debian's pgbouncer) in front of the benchmark's
// cluster, in session mode: a learner's connection is served by a server
// process of the pool for as long as it lasts, and that process goes back to
// the pool, reset, when the learner disconnects, so that the next learner
// pays neither a process start nor the first calls of the server functions.
// It listens on the loopback, on a free port, with its own configuration in
// a temporary folder, and trusts the logins it lets through as the cluster
// does (auth_type trust: only the logins listed may connect). Stopped when
// this is destroyed.
class Pooler {
 public:
  // `poolSize`: server connections per database and login; `maxClients`:
  // learners connected at once.
  Pooler(const Cluster& cluster, int poolSize, int maxClients);
  ~Pooler();
  Pooler(const Pooler&) = delete;
  Pooler& operator=(const Pooler&) = delete;

  bool started() const { return started_; }
  int poolSize() const { return poolSize_; }
  QString connection(const QString& database, const QString& user) const;
  // The pooler's own processor time since it started, in milliseconds.
  double processorMs() const;

 private:
  QTemporaryDir folder_;
  QProcess process_;
  int port_ = 0;
  int poolSize_ = 0;
  bool started_ = false;
};

}  // namespace ClassroomBench
