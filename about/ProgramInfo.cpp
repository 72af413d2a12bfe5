/*
 * Gathers the program's build-time constants and the versions of its core libraries, and lays them
 * out as text. The texts list the libraries in the order in which they are passed in.
 */
#include "ProgramInfo.h"

#include <sodium.h>
#include <sqlite3.h>
#include <unicode/uversion.h>

#include <QStringList>
#include <QtGlobal>

#ifdef KORUBERA_HAVE_QT_CHARTS
#include <QtCharts/qtchartsversion.h>
#endif

#include "ProgramVersion.h"

namespace ProgramInfo {
namespace {

QString icuVersion() {
  // ICU gives its version as a small byte array, which needs a second call to become text.
  UVersionInfo info;
  u_getVersion(info);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(info, text);
  return QString::fromLatin1(text);
}

}  // namespace

QString libraryLines(const QList<Library>& libraries) {
  QStringList lines;
  for (const Library& library : libraries)
    lines.append(QStringLiteral("  %1 %2").arg(library.name, library.version));
  // An empty list gives an empty string, and the last line gets no newline.
  return lines.join(u'\n');
}

QString version() { return QStringLiteral(KORUBERA_VERSION); }

QString licence() { return QStringLiteral(KORUBERA_LICENSE); }

QString desktopId() { return QStringLiteral(KORUBERA_DESKTOP_ID); }

QList<Library> coreLibraries() {
  return {
      {QStringLiteral("Qt"), QString::fromLatin1(qVersion())},
#ifdef KORUBERA_HAVE_QT_CHARTS
      {QStringLiteral("Qt Charts"), QStringLiteral(QTCHARTS_VERSION_STR)},
#endif
      {QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion())},
      {QStringLiteral("ICU"), icuVersion()},
      {QStringLiteral("libsodium"), QString::fromLatin1(sodium_version_string())},
  };
}

QString versionText(const QString& command, const QList<Library>& libraries) {
  // One arg() call takes all the strings, so a "%1" inside `command` is not replaced in turn.
  return QStringLiteral("%1 %2 (%3)\n%4\nライセンス: %5\n使用しているライブラリ:\n%6\n")
      .arg(command, version(), kName, kCredit, licence(), libraryLines(libraries));
}

}  // namespace ProgramInfo
