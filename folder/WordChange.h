#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class Settings;

// A change of the maintenance word that survives being cut off. Before any
// table is touched, a record naming the old and the new hash and every table
// to change is written into the data folder (whole or not at all); each table
// is then re-protected in one transaction of its own, the new hash is stored
// in the settings, and the record is removed last. Killed at any moment, every
// table therefore opens with the old or the new hash, and whoever finds the
// record finishes the change, or undoes it when it cannot be finished.
//
// The hashes are the tables' passwords: the record is kept like the settings
// file, and no message ever shows them.
namespace WordChange {

// The record's path in the data folder `folder`.
QString recordPath(const QString& folder);

// Protects `tables` (each opening with `oldHash`) with `newHash` and stores
// `newHash` in `settings`. A failure part-way protects the tables changed so
// far with `oldHash` again and throws the StoreError; when even that fails,
// the error names the tables left on the new hash and the record is kept for
// the next run. Throws StoreError (StoreCause::Busy) while another process
// is changing the word in `folder`.
void change(const QString& folder, Settings& settings, const QByteArray& oldHash,
            const QByteArray& newHash, const QStringList& tables);

// Finishes a change of the word in `folder` that was cut off, without asking
// for any word: the tables its record names are protected with the new hash
// and the hash is stored in `settings`. When that fails, the change is undone
// and the StoreError thrown (the record is kept only when even that fails).
// Returns the tables protected anew, or nothing when no change was pending.
std::optional<QStringList> finishInterrupted(const QString& folder, Settings& settings);

}  // namespace WordChange
