#pragma once

#include <QString>
#include <QStringList>

#include "ProcMemory.h"

// Runs an unchanged Qt program with the idle probe plugin (bench/probe)
// loaded into it: the program ends itself once its first window is painted
// and its event loop idle, reporting when that was and its memory then.
struct ProbeResult {
  bool ok = false;
  double startUpMs = 0;  // from just before the process started to idle
  double cpuMs = 0;      // processor time the process used until then
  ProcMemory memory;
  QString window;  // class name of the window painted first
};

// `pluginDir` holds generic/<the probe plugin>.
ProbeResult runWithProbe(const QString& program, const QString& pluginDir,
                         const QStringList& args = {});
