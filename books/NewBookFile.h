#pragma once

#include <QString>

class TSession;

// Making a new, empty book file: the one place where a book is made from the
// data folder's template, for every caller that makes one (the maintenance
// window's new book, imports into a new book, books converted from the older
// program).
namespace NewBookFile {

// Makes a new book at `bookPath` from the template TableDef.DB of the data
// folder `exeFolder`, and copies the template's TableDef.PX (when there is
// one) to `bookPath` with its extension replaced by ".PX", replacing files
// that are there. The template must open with `session`'s passwords; the
// book gets an identity of its own, protected by the template's password.
// Each file is made in full beside its target and renamed over it, so a
// failure leaves the target as it was. The data folder's own files and its
// settings file (`settingsFile`, or the data folder's korubera.ini when
// empty) are never replaced, also not through a symbolic link (WriteTarget);
// an existing book is. Throws StoreError naming the file that could not be
// made.
void make(const QString& exeFolder, const QString& bookPath, const TSession& session,
          const QString& settingsFile = {});

// The index file that goes with a book: `bookPath` with ".PX" for its
// extension.
QString indexPathOf(const QString& bookPath);

}  // namespace NewBookFile
