#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Starting a program and timing it to its end, with nothing of Qt's own
// process machinery in between: the start time is taken just before
// posix_spawn, the end time as soon as wait4 returns.
namespace Spawn {

struct Options {
  QString program;
  QStringList args;
  QMap<QString, QString> env;  // added to (or replacing in) this process's environment
  QString stdinFile;           // empty: /dev/null
  bool showOutput = false;     // otherwise stdout and stderr go to /dev/null
  int timeoutMs = 60000;       // then the program is killed
};

struct Finished {
  int exitCode = -1;  // -1 when killed or it did not start
  bool timedOut = false;
  qint64 startNs = 0;  // Bench::monotonicNs() just before the start
  qint64 endNs = 0;    // ... and just after the end
  double cpuMs = 0;    // user + system time the program used
  double ms() const { return (endNs - startNs) / 1e6; }
};

Finished run(const Options& options);

// The sqlite3 shell `sqlite3` running the script `scriptFile` on an
// in-memory database, stopping at its first error (-bail).
Finished runSqliteScript(const QString& sqlite3, const QString& scriptFile);

}  // namespace Spawn
