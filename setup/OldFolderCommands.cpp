/*
 * Checks the arguments of the command that converts an old data folder, runs the conversion and
 * prints its report.
 */
#include "OldFolderCommands.h"

#include <QFileInfo>

#include "BookCommands.h"
#include "OldDataFolder.h"

namespace OldFolderCommands {

bool importOld(const QStringList& arguments, std::ostream& out) {
  if (arguments.size() < 2 || arguments.size() > 3) return false;
  // The command has no options, so a mistyped one is refused here and not taken for a folder.
  for (const QString& argument : arguments)
    if (argument.startsWith(QLatin1String("--"))) return false;
  const QString folder = QFileInfo(arguments[0]).absoluteFilePath();
  const QString oldFolder = QFileInfo(arguments[1]).absoluteFilePath();
  // Without a third argument the books go into the data folder itself.
  const QString bookFolder =
      arguments.size() == 3 ? QFileInfo(arguments[2]).absoluteFilePath() : folder;
  const OldDataFolder::Report report =
      OldDataFolder::convert(oldFolder, folder, bookFolder, BookCommands::passwordOf(folder));
  for (const QString& line : OldDataFolder::describe(report)) out << line.toStdString() << '\n';
  return true;
}

}  // namespace OldFolderCommands
