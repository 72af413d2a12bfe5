#pragma once

#include <QByteArray>
#include <QString>

// SQLite ends the journal of a write to several attached files at once (the
// result and its answers, stored in one transaction) by naming a
// super-journal, "<main file>-mjXXXXXX9XX" beside the main file, that lists
// the journals of every file of the transaction. Rolling back such a journal
// makes SQLite read the super-journal, open the journals it lists and then
// delete it. A planted journal could so make SQLite delete or block on any
// file; a leftover of the program's own crash names only files of the
// table's own folder.
namespace SuperJournal {

// How many bytes from the end of a journal the check needs: the longest
// name SQLite writes there and the 16 bytes after it.
constexpr qint64 kTailSize = 512 + 16;

// Why a journal of `tableFile` (its canonical path) that ends with `tail`
// cannot be rolled back safely; empty when it names no super-journal, or
// one SQLite makes for a transaction over tables of the same folder: beside
// the table, named as SQLite names it, and, when it is still there (a
// transaction cut off before its commit point), a regular file that lists
// only journals of that folder, each a regular file or gone.
QString refusal(const QByteArray& tail, const QString& tableFile);

}  // namespace SuperJournal
