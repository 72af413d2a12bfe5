#pragma once

#include <QString>

// Where the program keeps its data folder (the shared tables, the template
// and the sample book) and its settings file.
//
// Beside the program, as the portable layout has it, when the program's
// folder holds a data folder already or can hold one: the settings file is
// then named after the executable ("korubera.ini" beside "korubera").
// A program installed into the system's folders (its folder is the
// installation's bin folder, or is not writable) keeps its data elsewhere:
// in the folder named by the system-wide settings file ([Data] Folder, a
// class's shared folder), or else in the user's own data folder
// ($XDG_DATA_HOME/korubera); the settings file is then korubera.ini in that
// folder.
namespace DataLocation {

enum class Kind { BesideProgram, Shared, User };

// What the rule looks at; tests stand temporary folders in for each.
struct Places {
  QString executable;          // the program's full path
  QString installedBinFolder;  // where an installed program lives ("/usr/bin")
  QString systemSettingsFile;  // "/etc/korubera/korubera.ini"
  QString userDataHome;        // $XDG_DATA_HOME ("~/.local/share")
};

struct Location {
  Kind kind = Kind::BesideProgram;
  QString folder;        // the data folder (absolute, no trailing separator)
  QString settingsFile;  // the settings file's full path
};

Location locate(const Places& places);

// The key of the system-wide settings file naming a shared data folder.
inline const QString kSharedFolderKey = QStringLiteral("Data/Folder");

}  // namespace DataLocation
