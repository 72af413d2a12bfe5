// The module of korubera-setup that links libpq: the classroom server's
// commands.
#include <QtGlobal>

#include "ServerCommands.h"
#include "SetupModule.h"

namespace {

CommandOutcome run(const QStringList& args) {
  return runCommand([&] {
    // value(0) gives an empty string for an empty list, which matches no command and ends in
    // false. The counts include the command's own name: server-import with 2 entries has no
    // connection, and value(2) then passes an empty string, which makes serverImport read the
    // settings file.
    const QString command = args.value(0);
    if (command == QLatin1String("server-init") && args.size() == 2)
      ServerCommands::serverInit(args[1]);
    else if (command == QLatin1String("server-add-login") && args.size() == 4)
      ServerCommands::serverAddLogin(args[1], args[2], args[3]);
    else if (command == QLatin1String("server-import") && args.size() >= 2 && args.size() <= 3)
      ServerCommands::serverImport(args[1], args.value(2));
    else
      return false;
    return true;
  });
}

constexpr SetupModule kModule{ProgramInfo::libpq, run};

}  // namespace

// C linkage keeps the name exactly as KORUBERA_SETUP_MODULE_ENTRY spells it for dlsym.
extern "C" Q_DECL_EXPORT const SetupModule* korubera_setup_module() { return &kModule; }
