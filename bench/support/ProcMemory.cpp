/*
 * Reads peak and resident memory from Linux's process status text, and carries both figures
 * between processes as a single line of text.
 */
#include "ProcMemory.h"

#include <QFile>
#include <QList>

namespace {

// Takes the name with its colon: "VmRSS:   12000 kB" loses the name, the blanks and the unit, and
// gives 12000. A missing field or a value that is no number gives -1.
qint64 fieldKb(const QByteArray& text, const QByteArray& name) {
  for (const QByteArray& line : text.split('\n')) {
    if (!line.startsWith(name)) continue;
    QByteArray value = line.mid(name.size()).trimmed();
    if (value.endsWith(" kB")) value.chop(3);
    bool ok = false;
    const qint64 kb = value.trimmed().toLongLong(&ok);
    return ok ? kb : -1;
  }
  return -1;
}

}  // namespace

ProcMemory ProcMemory::own() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return {};
  return parse(status.readAll());
}

ProcMemory ProcMemory::parse(const QByteArray& status) {
  return {fieldKb(status, "VmHWM:"), fieldKb(status, "VmRSS:")};
}

QByteArray ProcMemory::toLine() const {
  return "VmHWM=" + QByteArray::number(peakKb) + " VmRSS=" + QByteArray::number(residentKb);
}

ProcMemory ProcMemory::fromLine(const QByteArray& line) {
  ProcMemory memory;
  // Words with other prefixes are skipped, so the line may carry more than these figures, as the
  // probe's report does; a figure not in it stays -1.
  for (const QByteArray& part : line.simplified().split(' ')) {
    if (part.startsWith("VmHWM=")) memory.peakKb = part.mid(6).toLongLong();
    if (part.startsWith("VmRSS=")) memory.residentKb = part.mid(6).toLongLong();
  }
  return memory;
}
