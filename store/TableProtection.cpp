#include "TableProtection.h"

#include <sodium.h>

#include "SqliteDb.h"
#include "TSession.h"

namespace TableProtection {
namespace {

constexpr int kSaltBytes = 32;
constexpr int kMacBytes = 32;

const QString kProtectionTable =
    QStringLiteral("CREATE TABLE protection (salt BLOB NOT NULL, mac BLOB NOT NULL)");

void requireSodium(const QString& path, StoreAction action) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throwStoreError(path, action, StoreCause::CryptoUnavailable);
}

// BLAKE2b keyed with the salt over the password: any password length works,
// and the same password gives a different hash in every file.
QByteArray macOf(const QByteArray& salt, const QByteArray& password) {
  QByteArray mac(kMacBytes, Qt::Uninitialized);
  crypto_generichash(reinterpret_cast<unsigned char*>(mac.data()), mac.size(),
                     reinterpret_cast<const unsigned char*>(password.constData()), password.size(),
                     reinterpret_cast<const unsigned char*>(salt.constData()), salt.size());
  return mac;
}

}  // namespace

const QStringList& tableStatements() {
  static const QStringList statements{kProtectionTable};
  return statements;
}

bool isProtected(const SqliteDb& db) {
  return db.queryInt(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' "
                                    "AND name = 'protection' COLLATE NOCASE"),
                     StoreAction::Open) > 0;
}

void check(const SqliteDb& db, const TSession& session) {
  requireSodium(db.path(), StoreAction::Open);
  SqliteStmt row =
      db.prepare(QStringLiteral("SELECT salt, mac FROM protection"), StoreAction::Open);
  QByteArray salt, mac;
  int rows = 0;
  while (row.step(StoreAction::Open)) {
    salt = row.columnBlob(0);
    mac = row.columnBlob(1);
    ++rows;
  }
  row.reset();
  if (rows != 1 || salt.size() != kSaltBytes || mac.size() != kMacBytes)
    throwStoreError(db.path(), StoreAction::Open, StoreCause::ProtectionDamaged);
  if (session.passwords().isEmpty())
    throwStoreError(db.path(), StoreAction::Open, StoreCause::NoPassword);
  bool matched = false;
  for (const QByteArray& password : session.passwords()) {
    const QByteArray candidate = macOf(salt, password);
    matched |= sodium_memcmp(candidate.constData(), mac.constData(), kMacBytes) == 0;
  }
  if (!matched) throwStoreError(db.path(), StoreAction::Open, StoreCause::WrongPassword);
}

void store(const SqliteDb& db, const QByteArray& password) {
  requireSodium(db.path(), StoreAction::Write);
  QByteArray salt(kSaltBytes, Qt::Uninitialized);
  randombytes_buf(salt.data(), salt.size());
  db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS protection (salt BLOB NOT NULL, mac BLOB NOT "
                         "NULL); DELETE FROM protection;"),
          StoreAction::Write);
  SqliteStmt insert = db.prepare(
      QStringLiteral("INSERT INTO protection (salt, mac) VALUES (?1, ?2)"), StoreAction::Write);
  insert.bind(1, salt);
  insert.bind(2, macOf(salt, password));
  insert.step(StoreAction::Write);
}

}  // namespace TableProtection
