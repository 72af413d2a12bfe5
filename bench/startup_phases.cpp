// Where the program's start-up time goes: main.cpp's steps, one after the
// other, in a process of their own (program/Program), each step's end
// written as a monotonic time to the report file, which the start-up
// benchmark compares with the time it started this process.
//
// Usage: korubera_startup_phases <data folder> <report file>
#include <unistd.h>

#include <QApplication>
#include <QFile>

#include "BenchData.h"
#include "BenchStats.h"
#include "NullDialogs.h"
#include "Program.h"
#include "WaitForPaint.h"

int main(int argc, char** argv) {
  const qint64 mainNs = Bench::monotonicNs();
  if (argc != 3) return 2;
  QByteArray report = "main=" + QByteArray::number(mainNs);
  auto mark = [&](const char* step) {
    report += QByteArray(" ") + step + '=' + QByteArray::number(Bench::monotonicNs());
  };

  QApplication app(argc, argv);
  mark("application");
  const QString folder = QString::fromLocal8Bit(argv[1]);
  NullDialogs dialogs;
  Program program(folder, BenchData::settingsFile(folder, QStringLiteral("korubera")), dialogs);
  mark("mainWindow");
  if (!program.startUp()) return 1;
  mark("startUp");
  program.createWindows();
  mark("otherWindows");
  PaintWaiter painted(&program.formMenu);
  program.show();
  painted.wait();
  mark("painted");

  QFile out(QString::fromLocal8Bit(argv[2]));
  if (out.open(QIODevice::WriteOnly)) out.write(report + '\n');
  out.close();
  _exit(0);
}
