#pragma once

#include <QByteArray>
#include <QString>

// Resident memory of a process as Linux reports it in /proc/<pid>/status.
struct ProcMemory {
  qint64 peakKb = -1;      // VmHWM: the most the process ever had resident
  qint64 residentKb = -1;  // VmRSS: resident now

  // Reads the calling process's figures.
  static ProcMemory own();
  static ProcMemory parse(const QByteArray& status);

  // "VmHWM=12345 VmRSS=12000", read back by fromLine.
  QByteArray toLine() const;
  static ProcMemory fromLine(const QByteArray& line);
};
