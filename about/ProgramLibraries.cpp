/*
 * Adds libpq and pxlib to the core libraries, for the About text and for versionText() called
 * without a list.
 */
#include "ProgramInfo.h"

namespace ProgramInfo {

QList<Library> libraries() { return coreLibraries() << libpq() << pxlib(); }

QString aboutText() {
  return QStringLiteral("%1 バージョン %2\n%3\nライセンス: %4\n\n使用しているライブラリ:\n%5")
      .arg(kName, version(), kCredit, licence(), libraryLines(libraries()));
}

QString versionText(const QString& command) { return versionText(command, libraries()); }

}  // namespace ProgramInfo
