// コルベラ: a three-choice quiz program.
#include <QApplication>
#include <QStandardPaths>
#include <cstring>
#include <iostream>

#include "DataLocation.h"
#include "InstallPlaces.h"
#include "Program.h"
#include "ProgramInfo.h"
#include "QtDialogs.h"

namespace {

const char kUsage[] =
    "使い方: korubera [--help | --version]\n"
    "  コルベラを起動します。データフォルダがまだなければ、作成するか尋ねます。\n"
    "  --help     この説明を表示します。\n"
    "  --version  バージョン、ライセンスと使用しているライブラリを表示します。\n";

// Answers --help and --version without a display; true when one was asked.
bool answeredOption(int argc, char** argv) {
  // The count includes the program's own name, so an option is answered only when it stands alone:
  // "korubera --help x" has argc 3 and starts the program as usual.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage;
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::cout << ProgramInfo::versionText(QStringLiteral("korubera")).toStdString();
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, whose construction ends the process when there is no display to
  // connect to.
  if (answeredOption(argc, argv)) return 0;
  QApplication app(argc, argv);
  QtDialogs dialogs;
  const DataLocation::Location data = DataLocation::locate(
      {QApplication::applicationFilePath(), QStringLiteral(KORUBERA_INSTALLED_BIN_FOLDER),
       QStringLiteral(KORUBERA_SYSTEM_SETTINGS_FILE),
       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)});
  // Declared after `app` and `dialogs`, so it is destroyed before them: its windows need the
  // QApplication alive.
  Program program(data.folder, data.settingsFile, dialogs);
  // No window is shown then, so app.exec() would wait with no window whose closing could end it.
  if (!program.start()) return 0;
  app.exec();
  return 0;
}
