/*
 * Maps a command's name to the shared library that runs it, works out where that library lies, and
 * loads it. A caller first asks moduleFor, where no value means the executable handles the command
 * itself, and then passes the module to load. load gets the file from path and returns the table
 * that the library's entry function hands out.
 */
#include "SetupModules.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "StoreError.h"

namespace SetupModules {
namespace {

struct Command {
  QLatin1StringView name;
  Module module;
};

// A command of a module must be listed here as well as in the module's own run: a name not found
// here is handed to the executable's own commands, which refuse it.
constexpr Command kCommands[] = {
    {QLatin1StringView("server-init"), Module::Server},
    {QLatin1StringView("server-add-login"), Module::Server},
    {QLatin1StringView("server-import"), Module::Server},
    {QLatin1StringView("import-old"), Module::OldFormat},
};

QLatin1StringView fileName(Module module) {
  return module == Module::Server ? QLatin1StringView("korubera-setup-server.so")
                                  : QLatin1StringView("korubera-setup-oldformat.so");
}

}  // namespace

std::optional<Module> moduleFor(const QString& command) {
  for (const Command& c : kCommands)
    if (command == c.name) return c.module;
  return std::nullopt;
}

QString path(Module module) {
  // The kernel's own link to the running file, not argv[0], which the caller
  // chooses.
  const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  if (executable.isEmpty()) return {};
  // The configured folder is joined to the executable's folder, and cleanPath then removes any
  // \"..\" from the text. With ../lib/k as the folder, /usr/bin/korubera-setup gives
  // /usr/lib/k/korubera-setup-server.so.
  return QDir::cleanPath(QFileInfo(executable).path() + u'/' +
                         QStringLiteral(KORUBERA_SETUP_MODULE_DIR) + u'/' + fileName(module));
}

const SetupModule& load(Module module, const QString& command) {
  const QString file = path(module);
  if (file.isEmpty())
    throw StoreError(StoreCause::Missing,
                     QStringLiteral("korubera-setup の場所がわかりません (/proc/self/exe)"));
  // Tested before dlopen so that an absent file is reported as Missing, with the command that
  // needs it, and not as a general loader error.
  if (!QFileInfo::exists(file))
    throwStoreError(file, StoreAction::Load, StoreCause::Missing,
                    QStringLiteral("ファイルがありません。%1 に必要です。"
                                   "コルベラを入れ直してください")
                        .arg(command));
  // Kept loaded until the end of the run; its symbols stay its own.
  void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    throwStoreError(file, StoreAction::Load, StoreCause::Other, QString::fromLocal8Bit(dlerror()));
  const auto entry = reinterpret_cast<SetupModuleEntry>(dlsym(handle, KORUBERA_SETUP_MODULE_ENTRY));
  if (!entry)
    throwStoreError(file, StoreAction::Load, StoreCause::Other,
                    QStringLiteral("korubera-setup のモジュールではありません"));
  // The table lies in the module's own memory, so the reference is valid only because the handle
  // is never closed.
  return *entry();
}

}  // namespace SetupModules
