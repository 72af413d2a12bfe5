#pragma once

#include <QString>
#include <optional>

#include "SetupModule.h"

// Where korubera-setup's modules are and how they are loaded. A module's file
// is found only at its place fixed relative to the executable's own file
// (/proc/self/exe), never through the current folder, the library search path
// or the environment: no outside input chooses code to run.
namespace SetupModules {

enum class Module { Server, OldFormat };

// The module that runs `command`, if any.
std::optional<Module> moduleFor(const QString& command);

// The module's file: beside the executable in the build, in the library
// folder of the installed program.
QString path(Module module);

// Loads the module (again: the same one) for `command`. Throws StoreError
// naming the file when it is missing (Missing) or cannot be loaded (Other,
// with the loader's reason).
const SetupModule& load(Module module, const QString& command);

}  // namespace SetupModules
