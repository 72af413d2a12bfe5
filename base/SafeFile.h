#pragma once

#include <QByteArray>
#include <QString>

// Replacing a whole file so that it is either the old file, byte for byte, or
// the new one, never something in between: the new content goes to a
// temporary file beside the target, is flushed and synced, checked, renamed
// over the target, and the folder is synced so that the rename itself
// survives a power cut. There is no fallback to writing the target in place,
// which is what leaves a file empty when the disk is full.
//
// A target that is a symbolic link is replaced where the link points, as an
// editor saving the file would. Every failure throws StoreError with the
// cause StoreCause::Unwritable naming the target; the temporary file is
// removed and the target is left as it was.
namespace SafeFile {

void write(const QString& path, const QByteArray& bytes);

// Copies the regular file `source` to `target` the same way. A source that
// cannot be read (missing, not a regular file) throws StoreError naming it.
void copy(const QString& source, const QString& target);

// How long a program waits for another program's lock file beside a file of
// the data folder before it reports the file busy. Such locks are held only
// while a file is made, read and replaced, or sorted.
inline constexpr int kLockWaitMs = 5000;

}  // namespace SafeFile
