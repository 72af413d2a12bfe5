/*
 * Reads the server's connection string from an INI file; a missing entry gives an empty string.
 */
#include "ServerSettings.h"

#include <QSettings>

namespace ServerSettings {

QString connection(const QString& settingsFilePath) {
  const QSettings settings(settingsFilePath, QSettings::IniFormat);
  return settings.value(QStringLiteral("Server/Connection")).toString().trimmed();
}

}  // namespace ServerSettings
