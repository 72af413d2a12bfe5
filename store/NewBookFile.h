#pragma once

#include <QString>

// Making a new, empty book file: the one place where a book is made from the
// data folder's template, for every caller that makes one.
namespace NewBookFile {

// Copies the template TableDef.DB of the data folder `exeFolder` byte for
// byte to `bookPath`, and TableDef.PX (when there is one) to `bookPath` with
// its extension replaced by ".PX". Each copy is written beside its target
// and renamed over it, so a failure never leaves half a file. Throws
// StoreError naming the file that failed; the template missing is one.
void make(const QString& exeFolder, const QString& bookPath);

// The index file that goes with a book: `bookPath` with ".PX" for its
// extension.
QString indexPathOf(const QString& bookPath);

}  // namespace NewBookFile
