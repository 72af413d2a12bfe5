#include "ProcessorTime.h"

#include <unistd.h>

#include <QFile>
#include <QList>
#include <ctime>

namespace ProcessorTime {

namespace {

double clockMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1000 + t.tv_nsec / 1e6;
}

}  // namespace

double ofProcess(qint64 pid, bool reaped) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  // The fields after the command's closing parenthesis: utime, stime,
  // cutime and cstime are the 14th to 17th of the line, in clock ticks.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 15) return 0;
  const double tickMs = 1000 / static_cast<double>(sysconf(_SC_CLK_TCK));
  // A process's own time to the nanosecond where the scheduler tells it: a
  // tick (10 ms) is a server process's whole start.
  double ms = (fields[11].toDouble() + fields[12].toDouble()) * tickMs;
  QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
  if (schedstat.open(QIODevice::ReadOnly)) {
    bool read = false;
    const double ns = schedstat.readAll().split(' ').value(0).toDouble(&read);
    if (read) ms = ns / 1e6;
  }
  if (reaped) ms += (fields[13].toDouble() + fields[14].toDouble()) * tickMs;
  return ms;
}

double ofProcessTree(qint64 pid) {
  // The main process first: a child that ends between the two readings is
  // then missed once rather than counted twice.
  double total = ofProcess(pid, true);
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  if (!children.open(QIODevice::ReadOnly)) return total;
  for (const QByteArray& child : children.readAll().split(' '))
    if (!child.trimmed().isEmpty()) total += ofProcess(child.trimmed().toLongLong(), true);
  return total;
}

double own() { return clockMs(CLOCK_PROCESS_CPUTIME_ID); }

double ownThread() { return clockMs(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace ProcessorTime
