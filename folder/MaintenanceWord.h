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

// Printable hash of the word's near form: spaces trimmed from both ends and
// letter case folded. A text with the same near form as the word, but not the
// word itself, is a near miss: it is neither the word nor a name to store.
// The hash has a salt of its own.
QByteArray nearHash(const QString& word);

enum class Typed { Name, Word, NearWord };

struct Recognition {
  Typed kind = Typed::Name;
  // The near form's hash of the typed text (empty when no word is set), so
  // that a login with the exact word can store it where it is missing.
  QByteArray nearHash;
};

// What a text typed at the login is: the exact word (`wordHash`), a near miss
// of it (`nearWordHash`, which may be empty) or a name. Always a name when no
// word is configured. Compared in constant time.
Recognition recognise(const QString& typed, const QByteArray& wordHash,
                      const QByteArray& nearWordHash);

}  // namespace MaintenanceWord
