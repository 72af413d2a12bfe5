#pragma once

#include <QString>

// The classroom server's entry of the settings file (korubera.ini):
//   [Server] Connection   a libpq connection string, without a password
// Without it the program keeps its data folder, as before.
namespace ServerSettings {

// The connection string; empty when no server is configured.
QString connection(const QString& settingsFilePath);

}  // namespace ServerSettings
