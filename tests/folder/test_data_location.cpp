// Where the data folder is: beside the program in the portable layout, and
// for a program installed into the system's folders a class's shared folder
// or the user's own. Temporary folders stand in for /usr/bin, /etc and
// $XDG_DATA_HOME.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../failures/Tmpfs.h"
#include "BookPath.h"
#include "DataLocation.h"
#include "QStringPrinter.h"

namespace {

using DataLocation::Kind;

void touch(const QString& path, const QByteArray& content = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content);
}

class DataLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    touch(installedProgram());
    touch(portableProgram());
  }

  QString at(const QString& relative) const { return root.filePath(relative); }
  QString installedProgram() const { return at(QStringLiteral("usr/bin/korubera")); }
  QString portableProgram() const { return at(QStringLiteral("opt/korubera/korubera")); }
  QString systemSettings() const { return at(QStringLiteral("etc/korubera/korubera.ini")); }
  QString dataHome() const { return at(QStringLiteral("home/.local/share")); }

  DataLocation::Location locate(const QString& executable) const {
    return DataLocation::locate(
        {executable, at(QStringLiteral("usr/bin")), systemSettings(), dataHome()});
  }

  void expectLocation(const DataLocation::Location& location, Kind kind, const QString& folder) {
    EXPECT_EQ(location.kind, kind);
    EXPECT_EQ(location.folder, folder);
    EXPECT_EQ(location.settingsFile, dataFolderSettingsFile(folder));
  }

  QTemporaryDir root;
};

TEST_F(DataLocationTest, AProgramInAFolderOfItsOwnKeepsItsDataBesideIt) {
  // Writable and empty: the portable layout, with the settings file named
  // after the executable.
  const DataLocation::Location location = locate(portableProgram());
  expectLocation(location, Kind::BesideProgram, at(QStringLiteral("opt/korubera")));
  EXPECT_EQ(location.settingsFile, settingsFilePath(portableProgram()));
}

TEST_F(DataLocationTest, AnInstalledProgramKeepsItsDataInTheUsersDataFolder) {
  // Root may write in /usr/bin, but an installed program never does.
  expectLocation(locate(installedProgram()), Kind::User,
                 at(QStringLiteral("home/.local/share/korubera")));
}

TEST_F(DataLocationTest, AnInstalledProgramReachedThroughALinkIsStillInstalled) {
  ASSERT_TRUE(QFile::link(at(QStringLiteral("usr/bin")), at(QStringLiteral("bin"))));
  expectLocation(locate(at(QStringLiteral("bin/korubera"))), Kind::User,
                 at(QStringLiteral("home/.local/share/korubera")));
}

// A folder that holds a data folder stays the data folder, also where the
// program would otherwise look elsewhere.
TEST_F(DataLocationTest, AnyDataBesideTheProgramKeepsItThere) {
  for (const QString& name : {QStringLiteral("kuser.db"), QStringLiteral("Krecord.DB"),
                              QStringLiteral("TableDef.DB"), QStringLiteral("korubera.ini")}) {
    SCOPED_TRACE(name.toStdString());
    const QString file = at(QStringLiteral("usr/bin/") + name);
    touch(file);
    touch(systemSettings(), "[Data]\nFolder=/srv/korubera\n");
    expectLocation(locate(installedProgram()), Kind::BesideProgram, at(QStringLiteral("usr/bin")));
    ASSERT_TRUE(QFile::remove(file));
  }
}

struct SharedFolderCase {
  const char* settings;  // the system-wide settings file's text
  const char* folder;    // the data folder, relative to the test's root; "" for the user's
};

class SharedFolder : public DataLocationTest,
                     public ::testing::WithParamInterface<SharedFolderCase> {};

TEST_P(SharedFolder, IsNamedByTheSystemWideSettingsFile) {
  const QString text = QString::fromUtf8(GetParam().settings).replace(u"$ROOT"_qs, root.path());
  touch(systemSettings(), text.toUtf8());
  const QString expected = *GetParam().folder ? at(QString::fromUtf8(GetParam().folder))
                                              : at(QStringLiteral("home/.local/share/korubera"));
  expectLocation(locate(installedProgram()), *GetParam().folder ? Kind::Shared : Kind::User,
                 expected);
  // A program beside its own data ignores it.
  EXPECT_EQ(locate(portableProgram()).kind, Kind::BesideProgram);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFolder,
    ::testing::Values(SharedFolderCase{"[Data]\nFolder=$ROOT/srv/クラス\n", "srv/クラス"},
                      // Relative to the settings file's folder.
                      SharedFolderCase{"[Data]\nFolder=../../srv/class\n", "srv/class"},
                      // A comma in a path, quoted or not.
                      SharedFolderCase{"[Data]\nFolder=\"$ROOT/srv/a, b\"\n", "srv/a, b"},
                      SharedFolderCase{"[Data]\nFolder=$ROOT/srv/a,b\n", "srv/a,b"},
                      SharedFolderCase{"[Data]\nFolder=\n", ""},
                      SharedFolderCase{"[Book]\nFolder=/srv/korubera\n", ""},
                      SharedFolderCase{"", ""}));

TEST_F(DataLocationTest, AProgramOnAReadOnlyMediumKeepsItsDataElsewhere) {
  Tmpfs medium(at(QStringLiteral("medium")), 1024 * 1024);
  if (!medium.mounted()) GTEST_SKIP() << medium.error().toStdString();
  const QString program = medium.path() + QStringLiteral("/korubera");
  touch(program);
  ASSERT_TRUE(medium.makeReadOnly()) << medium.error().toStdString();
  expectLocation(locate(program), Kind::User, at(QStringLiteral("home/.local/share/korubera")));
}

}  // namespace
