#pragma once

#include <QString>

// Making a new book file from the template of the data folder.
namespace NewBook {

// Copies the template (and its ".PX" when there is one) of `exeFolder` to
// `bookPath` (and `bookPath` with its extension replaced by ".PX"),
// replacing files that are there. Each copy is written beside its target
// first and then renamed over it, so a failed copy never leaves half a file.
// The outcome is not reported: whether a book came of it is for the caller to
// find out. The data folder's own tables and settings file are never replaced.
void copyTemplate(const QString& exeFolder, const QString& settingsFile, const QString& bookPath);

}  // namespace NewBook
