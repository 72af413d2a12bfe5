#pragma once

#include <QByteArray>
#include <QString>

// The maintenance word is kept only as its Argon2id hash (interactive limits,
// a fixed salt of the table format, so that the same word gives the same hash
// on every machine). The hash is also the password of the protected tables.
namespace MaintenanceWord {

// Printable hash of `word`; throws StoreError when hashing fails (out of memory).
QByteArray hash(const QString& word);

// True when `typed` hashes to `storedHash`, compared in constant time. An
// empty `storedHash` (no word configured) never matches.
bool matches(const QString& typed, const QByteArray& storedHash);

}  // namespace MaintenanceWord
