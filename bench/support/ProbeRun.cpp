/*
 * Starts a program through Spawn::run with the probe plugin loaded by environment variables, then
 * turns the one-line report that the probe leaves in a temporary folder into a ProbeResult. The
 * folder goes when the function returns, so the report is read before then.
 */
#include "ProbeRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "Spawn.h"

ProbeResult runWithProbe(const QString& program, const QString& pluginDir,
                         const QStringList& args) {
  QTemporaryDir dir;
  const QString report = dir.filePath(QStringLiteral("probe.txt"));
  Spawn::Options options;
  options.program = program;
  options.args = args;
  options.env = {{QStringLiteral("QT_PLUGIN_PATH"), pluginDir},
                 {QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("korubera-bench-probe")},
                 {QStringLiteral("KORUBERA_BENCH_PROBE_OUT"), report}};
  options.timeoutMs = 30000;
  const Spawn::Finished finished = Spawn::run(options);

  ProbeResult result;
  QFile file(report);
  // A run that timed out is given up even if a report exists; the result keeps its defaults, with
  // ok false.
  if (finished.timedOut || !file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "%s: no report from the probe%s\n", qPrintable(program),
                 finished.timedOut ? " (killed after 30 s)" : "");
    return result;
  }
  const QByteArray line = file.readAll();
  for (const QByteArray& part : line.simplified().split(' ')) {
    // Both times must come from the same clock: idleNs=5200000000 with startNs 5000000000 gives
    // 200 ms.
    if (part.startsWith("idleNs="))
      result.startUpMs = (part.mid(7).toLongLong() - finished.startNs) / 1e6;
    if (part.startsWith("window=")) result.window = QString::fromUtf8(part.mid(7));
  }
  result.memory = ProcMemory::fromLine(line);
  result.cpuMs = finished.cpuMs;
  // Stays false when the report has no idleNs part, as startUpMs is then still 0.
  result.ok = result.startUpMs > 0;
  return result;
}
