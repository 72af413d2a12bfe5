#include "DataLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "BookPath.h"
#include "TableFile.h"

namespace DataLocation {
namespace {

QString comparable(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A shared table or the program's settings file is there: the folder is the
// data folder already, writable or not.
bool holdsDataFolder(const QString& folder, const QString& settingsFile) {
  for (const QString& name : {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate})
    if (!TableFile::resolve(folder, name).isEmpty()) return true;
  return QFileInfo(settingsFile).isFile();
}

// The installation's own folder is never written, even by root, who may
// write anywhere; any other folder may hold the data when the user may write
// in it (a read-only medium may not).
bool mayHoldDataFolder(const QString& folder, const QString& installedBinFolder) {
  if (!installedBinFolder.isEmpty() && comparable(folder) == comparable(installedBinFolder))
    return false;
  return QFileInfo(folder).isWritable();
}

// [Data] Folder of the system-wide settings file; a relative path is taken
// from that file's folder. Empty when the file or the key is missing.
QString sharedFolder(const QString& systemSettingsFile) {
  if (systemSettingsFile.isEmpty() || !QFileInfo(systemSettingsFile).isFile()) return {};
  const QSettings settings(systemSettingsFile, QSettings::IniFormat);
  const QVariant value = settings.value(kSharedFolderKey);
  // An unquoted comma makes QSettings read a list; the path had it.
  const QString folder = value.typeId() == QMetaType::QStringList
                             ? value.toStringList().join(u',').trimmed()
                             : value.toString().trimmed();
  if (folder.isEmpty()) return {};
  return QDir::cleanPath(QFileInfo(systemSettingsFile).absoluteDir().absoluteFilePath(folder));
}

}  // namespace

Location locate(const Places& places) {
  const QFileInfo executable(places.executable);
  const QString programFolder = QDir::cleanPath(executable.absolutePath());
  const QString programSettings = settingsFilePath(executable.absoluteFilePath());
  if (holdsDataFolder(programFolder, programSettings) ||
      mayHoldDataFolder(programFolder, places.installedBinFolder))
    return {Kind::BesideProgram, programFolder, programSettings};

  if (const QString shared = sharedFolder(places.systemSettingsFile); !shared.isEmpty())
    return {Kind::Shared, shared, dataFolderSettingsFile(shared)};

  const QString own = QDir::cleanPath(places.userDataHome + QStringLiteral("/korubera"));
  return {Kind::User, own, dataFolderSettingsFile(own)};
}

}  // namespace DataLocation
