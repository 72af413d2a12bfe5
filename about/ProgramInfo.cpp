#include "ProgramInfo.h"

#include <libpq-fe.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unicode/uversion.h>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <QStringList>
#include <QtGlobal>

#ifdef KORUBERA_HAVE_QT_CHARTS
#include <QtCharts/qtchartsversion.h>
#endif

#include "ProgramVersion.h"

namespace ProgramInfo {
namespace {

QString icuVersion() {
  UVersionInfo info;
  u_getVersion(info);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(info, text);
  return QString::fromLatin1(text);
}

// PQlibVersion() gives 150018 for 15.18 (and 90624 for 9.6.24).
QString libpqVersion() {
  const int v = PQlibVersion();
  if (v >= 100000) return QStringLiteral("%1.%2").arg(v / 10000).arg(v % 10000);
  return QStringLiteral("%1.%2.%3").arg(v / 10000).arg(v / 100 % 100).arg(v % 100);
}

QString pxlibVersion() {
  return QStringLiteral("%1.%2.%3")
      .arg(PX_get_majorversion())
      .arg(PX_get_minorversion())
      .arg(PX_get_subminorversion());
}

QString libraryLines() {
  QStringList lines;
  for (const Library& library : libraries())
    lines.append(QStringLiteral("  %1 %2").arg(library.name, library.version));
  return lines.join(u'\n');
}

}  // namespace

QString version() { return QStringLiteral(KORUBERA_VERSION); }

QString licence() { return QStringLiteral(KORUBERA_LICENSE); }

QString desktopId() { return QStringLiteral(KORUBERA_DESKTOP_ID); }

QList<Library> libraries() {
  QList<Library> list{
      {QStringLiteral("Qt"), QString::fromLatin1(qVersion())},
#ifdef KORUBERA_HAVE_QT_CHARTS
      {QStringLiteral("Qt Charts"), QStringLiteral(QTCHARTS_VERSION_STR)},
#endif
      {QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion())},
      {QStringLiteral("ICU"), icuVersion()},
      {QStringLiteral("libsodium"), QString::fromLatin1(sodium_version_string())},
      {QStringLiteral("libpq"), libpqVersion()},
      {QStringLiteral("pxlib"), pxlibVersion()},
  };
  return list;
}

QString aboutText() {
  return QStringLiteral("%1 バージョン %2\n%3\nライセンス: %4\n\n使用しているライブラリ:\n%5")
      .arg(kName, version(), kCredit, licence(), libraryLines());
}

QString versionText(const QString& command) {
  return QStringLiteral("%1 %2 (%3)\n%4\nライセンス: %5\n使用しているライブラリ:\n%6\n")
      .arg(command, version(), kName, kCredit, licence(), libraryLines());
}

}  // namespace ProgramInfo
