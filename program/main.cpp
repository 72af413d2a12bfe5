// コルベラ: a three-choice quiz program.
#include <QApplication>

#include "BookPath.h"
#include "Program.h"
#include "QtDialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtDialogs dialogs;
  Program program(QApplication::applicationDirPath(),
                  settingsFilePath(QApplication::applicationFilePath()), dialogs);
  if (!program.start()) return 0;
  app.exec();
  return 0;
}
