#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "MaintenanceWord.h"

class Settings;

// A change of the maintenance word that survives being cut off. Before any
// table is touched, a record naming the folder, the old hash, the new word as
// the settings will keep it and every table to change (the folder's template
// first) is written into the data folder (whole or not at all); each table
// is then re-protected in one transaction of its own, the new word is stored
// in the settings, and the record is removed last. Killed at any moment,
// every table therefore opens with the old or the new hash, and whoever
// finds the record finishes the change, or undoes it when it cannot be
// finished.
//
// A record is acted on only when it is provably this program's own change
// in this folder: each table the change re-protects takes as its identity a
// mark computed from a random id of the change and the whole record, so a
// table carrying the mark was changed by exactly that record. A record is
// finished only when it names this folder, its old or new hash is the one
// configured, its first table is the folder's template and the template
// carries the mark and opens with the new hash. Anything else is refused
// without a change, and the record is left for a person to look at. Whoever
// can write the template (or the settings) can still forge a change: this
// binds the record to the tables, it does not seal them.
//
// The hashes are the tables' password: the record is kept like the settings
// file, and no message ever shows them.
namespace WordChange {

// The record's path in the data folder `folder`.
QString recordPath(const QString& folder);

// Protects `tables` (each opening with `oldHash`; the first is the template
// of `folder`) with `next.hash` and stores `next` in `settings`. A failure
// part-way protects the tables changed so far with `oldHash` again and
// throws the StoreError; when even that fails, the error names the tables
// left on the new hash and the record is kept for the next run. Throws
// StoreError (StoreCause::Busy) while another process is changing the word
// in `folder`, StoreCause::Refused when the first table is not the folder's
// template.
void change(const QString& folder, Settings& settings, const QByteArray& oldHash,
            const MaintenanceWord::Stored& next, const QStringList& tables);

// Finishes a change of the word in `folder` that was cut off, without asking
// for any word: the tables its record names are protected with the new hash
// and the new word is stored in `settings`. When that fails, the change is
// undone and the StoreError thrown (the record is kept only when even that
// fails). A record that is not provably the program's own change here is
// refused (StoreError naming the record, StoreCause::Refused, or the cause
// that kept it from being read) with the settings and every table left as
// they were, and the record kept. Returns the tables protected anew, or
// nothing when no change was pending.
std::optional<QStringList> finishInterrupted(const QString& folder, Settings& settings);

}  // namespace WordChange
