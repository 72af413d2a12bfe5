#pragma once

#include <QByteArray>
#include <QString>

// The maintenance word is kept only as Argon2id hashes (interactive limits).
// Its hash with a fixed salt of the table format is the password of the
// protected tables: the same word gives the same hash on every machine, so
// books move between folders. The login compares instead a hash made with a
// random salt of the folder's own, so that a hash of the word made anywhere
// else does not fit the folder; folders set up before that have only the
// first hash, and the login compares that until the word is next set.
namespace MaintenanceWord {

// Printable hash of `word` with the table format's salt: the tables'
// password. Throws StoreError when hashing fails (out of memory).
QByteArray hash(const QString& word);

// True when `typed` hashes to `storedHash` (hash()), compared in constant
// time. An empty `storedHash` (no word configured) never matches.
bool matches(const QString& typed, const QByteArray& storedHash);

// True when `text` has the form of a hash this namespace prints.
bool isPrintableHash(const QByteArray& text);

// The word as a data folder keeps it (Settings::storedWord).
struct Stored {
  QByteArray hash;   // hash(word): the tables' password; empty when no word is set
  QByteArray salt;   // the folder's random salt, printable
  QByteArray check;  // the word's hash with `salt`: what the login compares

  friend bool operator==(const Stored&, const Stored&) = default;
};

// True when `stored` holds a well-formed salt and check (a folder set up or
// given its word since the check was introduced).
bool hasCheck(const Stored& stored);

// How a folder keeps `word`: its hash, and its check with `folderSalt`, or
// with a fresh random salt when `folderSalt` is not a well-formed one.
Stored stored(const QString& word, const QByteArray& folderSalt);

// True when `typed` is the word `stored` keeps: compared with its check when
// it has one, otherwise with its hash (an older folder). Never when no word
// is set. Constant time.
bool matches(const QString& typed, const Stored& stored);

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

// What a text typed at the login is: the exact word (`word`, as matches()
// compares it), a near miss of it (`nearWordHash`, which may be empty) or a
// name. Always a name when no word is configured. Compared in constant time.
Recognition recognise(const QString& typed, const Stored& word, const QByteArray& nearWordHash);

}  // namespace MaintenanceWord
