/*
 * Ties a table file to a password without writing the password into it. store draws a random
 * value, writes it both as the file's identity and as the salt of a keyed password hash, and marks
 * the header as protected. check goes the other way: it compares the header's marking with the
 * tables present, then the salt with the identity, and only then hashes the session's passwords to
 * find the one that fits.
 */
#include "TableProtection.h"

#include <sodium.h>

#include "SqliteDb.h"
#include "TSession.h"
#include "TableFile.h"

namespace TableProtection {
namespace {

// Salt and identity hold the same bytes, so their sizes must stay equal.
constexpr int kSaltBytes = kIdentityBytes;
constexpr int kMacBytes = 32;

// store runs these texts, and openTableFile passes the same ones to the schema reading through
// tableStatements.
const QString kProtectionTable =
    QStringLiteral("CREATE TABLE protection (salt BLOB NOT NULL, mac BLOB NOT NULL)");
const QString kIdentityTable = QStringLiteral("CREATE TABLE identity (id BLOB NOT NULL)");

void requireSodium(const QString& path, StoreAction action) {
  // sodium_init returns 1 when it has already run, hence >= 0. The result is kept, so after a
  // failure every later call throws too.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throwStoreError(path, action, StoreCause::CryptoUnavailable);
}

[[noreturn]] void damaged(const SqliteDb& db, const QString& detail = {}) {
  throwStoreError(db.path(), StoreAction::Open, StoreCause::ProtectionDamaged, detail);
}

// BLAKE2b keyed with the salt over the password: any password length works,
// and the same password gives a different hash in every file.
QByteArray macOf(const QByteArray& salt, const QByteArray& password) {
  QByteArray mac(kMacBytes, Qt::Uninitialized);
  // The salt is the hash key, so its length must stay within libsodium's limit of 64 bytes; both
  // callers fix it to kSaltBytes first.
  crypto_generichash(reinterpret_cast<unsigned char*>(mac.data()), mac.size(),
                     reinterpret_cast<const unsigned char*>(password.constData()), password.size(),
                     reinterpret_cast<const unsigned char*>(salt.constData()), salt.size());
  return mac;
}

// SQLite ignores letter case in table names, so the look-up does too: a table "Protection" is
// found as well.
bool hasTable(const SqliteDb& db, const QString& name) {
  SqliteStmt find = db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = "
                                              "'table' AND name = ?1 COLLATE NOCASE"),
                               StoreAction::Open);
  find.bind(1, name);
  const bool found = find.step(StoreAction::Open) && find.columnInt64(0) > 0;
  find.reset();
  return found;
}

// The values of the single row of a one-row table of blobs; damaged unless
// there is exactly one row.
QList<QByteArray> onlyRow(const SqliteDb& db, const QString& select, int columns) {
  SqliteStmt rows = db.prepare(select, StoreAction::Open);
  QList<QByteArray> values;
  int count = 0;
  // Reads on past the first row so that a second one is noticed: counts of 0 and 2 are both
  // refused.
  while (rows.step(StoreAction::Open)) {
    values.clear();
    for (int i = 0; i < columns; ++i) values << rows.columnBlob(i);
    ++count;
  }
  rows.reset();
  if (count != 1) damaged(db);
  return values;
}

}  // namespace

const QStringList& tableStatements() {
  static const QStringList statements{kProtectionTable, kIdentityTable};
  return statements;
}

// Returns the password that opened the file, or an empty array for an unprotected table;
// TableConnection::isProtected relies on that difference.
QByteArray check(const SqliteDb& db, const TSession& session, Marking marking) {
  const bool hasProtection = hasTable(db, QStringLiteral("protection"));
  const bool hasIdentity = hasTable(db, QStringLiteral("identity"));
  // The header and the tables must agree. A file marked Protected whose protection table was
  // dropped is refused here, not opened as an unprotected one.
  switch (marking) {
    case Marking::ByTable:
      // The first format had no identity; an identity there is not ours.
      if (hasIdentity) damaged(db);
      if (!hasProtection) return {};
      break;
    case Marking::Unprotected:
      if (hasProtection || hasIdentity) damaged(db);
      return {};
    case Marking::Protected:
      if (!hasProtection || !hasIdentity)
        damaged(db, QStringLiteral("保護されたファイルからパスワードの保護情報が除かれています"));
      break;
  }

  requireSodium(db.path(), StoreAction::Open);
  const QList<QByteArray> protection =
      onlyRow(db, QStringLiteral("SELECT salt, mac FROM protection"), 2);
  const QByteArray& salt = protection[0];
  const QByteArray& mac = protection[1];
  if (salt.size() != kSaltBytes || mac.size() != kMacBytes) damaged(db);
  // Only the current format has an identity to compare. A protection row taken from a file with
  // another identity fails here, before a password is tried.
  if (marking == Marking::Protected &&
      salt != onlyRow(db, QStringLiteral("SELECT id FROM identity"), 1)[0])
    damaged(db, QStringLiteral("パスワードの保護情報がこのファイルのものではありません"));

  if (session.passwords().isEmpty())
    throwStoreError(db.path(), StoreAction::Open, StoreCause::NoPassword);
  QByteArray matched;
  for (const QByteArray& password : session.passwords()) {
    const QByteArray candidate = macOf(salt, password);
    // Compares in constant time, and the loop goes on after a match.
    if (sodium_memcmp(candidate.constData(), mac.constData(), kMacBytes) == 0) matched = password;
  }
  // An empty registered password cannot count as a match, as empty means that none was found.
  if (matched.isEmpty()) throwStoreError(db.path(), StoreAction::Open, StoreCause::WrongPassword);
  return matched;
}

QByteArray identity(const SqliteDb& db) {
  if (!hasTable(db, QStringLiteral("identity"))) return {};
  return onlyRow(db, QStringLiteral("SELECT id FROM identity"), 1)[0];
}

// Call it inside a write transaction, as TableFile does: the old protection is dropped before the
// new one is written, and a failure in between must undo both.
void store(const SqliteDb& db, const QByteArray& password, const QByteArray& given) {
  requireSodium(db.path(), StoreAction::Write);
  // Checked before anything is dropped.
  if (!given.isEmpty() && given.size() != kSaltBytes)
    throwStoreError(db.path(), StoreAction::Write, StoreCause::ProtectionDamaged);
  // The identity is the salt of the protection: one value, random unless
  // given, that both keys the hash and names the file the protection was
  // made for.
  QByteArray identity = given;
  if (identity.isEmpty()) {
    identity.resize(kSaltBytes);
    randombytes_buf(identity.data(), identity.size());
  }
  // IF EXISTS lets the same steps serve a new file, which has neither table, and one of the first
  // format, which has no identity.
  db.exec(QStringLiteral("DROP TABLE IF EXISTS protection; DROP TABLE IF EXISTS identity;"),
          StoreAction::Write);
  for (const QString& statement : tableStatements()) db.exec(statement, StoreAction::Write);

  SqliteStmt keep =
      db.prepare(QStringLiteral("INSERT INTO identity (id) VALUES (?1)"), StoreAction::Write);
  keep.bind(1, identity);
  keep.step(StoreAction::Write);
  SqliteStmt insert = db.prepare(
      QStringLiteral("INSERT INTO protection (salt, mac) VALUES (?1, ?2)"), StoreAction::Write);
  insert.bind(1, identity);
  insert.bind(2, macOf(identity, password));
  insert.step(StoreAction::Write);
  // Brings a file of the first format to the current one, so that check next expects both tables.
  db.exec(QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2;")
              .arg(TableFile::kProtectedApplicationId)
              .arg(TableFile::kFormatVersion),
          StoreAction::Write);
}

}  // namespace TableProtection
