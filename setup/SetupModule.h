#pragma once

#include <QStringList>

#include "CommandRun.h"
#include "ProgramInfo.h"

// A part of korubera-setup built as a library of its own, for commands that
// need a large outside library (libpq with Kerberos, LDAP and TLS; pxlib with
// GLib and libxml2): loading and relocating those costs every start tens of
// milliseconds, so only the commands that use them load them (SetupModules).
struct SetupModule {
  // The outside library the module is there for, for --version.
  ProgramInfo::Library (*library)();
  // Runs the command `arguments` names first (one of the module's), with the
  // arguments after it. Errors are printed by the module (runCommand).
  CommandOutcome (*run)(const QStringList& arguments);
};

// The one symbol a module exports, returning its table.
#define KORUBERA_SETUP_MODULE_ENTRY "korubera_setup_module"
using SetupModuleEntry = const SetupModule* (*)();
