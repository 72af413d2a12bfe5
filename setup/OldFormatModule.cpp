// The module of korubera-setup that links pxlib: import-old.
#include <QtGlobal>
#include <iostream>

#include "OldFolderCommands.h"
#include "SetupModule.h"

namespace {

CommandOutcome run(const QStringList& arguments) {
  return runCommand([&] { return OldFolderCommands::importOld(arguments.mid(1), std::cout); });
}

constexpr SetupModule kModule{ProgramInfo::pxlib, run};

}  // namespace

extern "C" Q_DECL_EXPORT const SetupModule* korubera_setup_module() { return &kModule; }
