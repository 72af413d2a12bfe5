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

// The About box's text: name and version, credit, licence and libraries.
QString aboutText();

// What `command --version` prints: "command 1.1", then the libraries.
QString versionText(const QString& command);

}  // namespace ProgramInfo
