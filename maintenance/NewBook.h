#pragma once

#include <QString>

class TSession;

// Making a new book file from the template of the data folder.
namespace NewBook {

// Makes a new book at `bookPath` from the template of `exeFolder`, and copies
// the template's ".PX" to `bookPath` with its extension replaced by ".PX"
// when there is one, replacing files that are there. The template must open
// with `session`'s passwords; the book gets an identity of its own, protected
// by the template's password. Each file is made in full beside its target
// and renamed over it, so a failure leaves the target as it was. The data
// folder's own tables and settings file are never replaced, also not through
// a symbolic link. Throws StoreError naming the file that could not be made.
void makeFromTemplate(const QString& exeFolder, const QString& settingsFile,
                      const QString& bookPath, const TSession& session);

}  // namespace NewBook
