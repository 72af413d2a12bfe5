#pragma once

#include <QList>
#include <QString>

// What the program says about itself, in one place: the About box and the
// commands' --version show it.
namespace ProgramInfo {

inline const QString kName = QStringLiteral("コルベラ");
inline const QString kCredit = QStringLiteral("© 2026 コルベラ開発班");

// project(VERSION) of the build, "1.1".
QString version();
// The licence as an SPDX expression, "GPL-3.0-or-later".
QString licence();
// The desktop entry's and AppStream component's id, without ".desktop".
QString desktopId();

struct Library {
  QString name;
  QString version;
};

// The libraries the program runs on, each with the version it reports at run
// time; Qt Charts, which cannot tell, with the version it was built with.
QList<Library> libraries();

// The same, in parts: those every command of korubera-setup loads, and the
// two it loads only for the commands that use them (each part in a file of
// its own, so that a program linking this library links only the outside
// libraries of the parts it calls).
QList<Library> coreLibraries();
Library libpq();
Library pxlib();

// "  name version", one library a line.
QString libraryLines(const QList<Library>& libraries);

// The About box's text: name and version, credit, licence and libraries.
QString aboutText();

// What `command --version` prints: "command 1.1", then the libraries.
QString versionText(const QString& command);
QString versionText(const QString& command, const QList<Library>& libraries);

}  // namespace ProgramInfo
