#include "MaintenanceWord.h"

#include <sodium.h>

#include <array>

#include "StoreError.h"

namespace MaintenanceWord {
namespace {

// The salt is part of the table format: every machine must derive the same
// hash from the same word, so that books protected on one open on another.
constexpr std::array<unsigned char, crypto_pwhash_SALTBYTES> kFormatSalt = {
    'k', 'o', 'r', 'u', 'b', 'e', 'r', 'a', '-', 't', 'a', 'b', 'l', 'e', '-', '1'};
// The near form's hash has a salt of its own, so that the two stored hashes
// never tell whether the word is already in its near form.
constexpr std::array<unsigned char, crypto_pwhash_SALTBYTES> kNearSalt = {
    'k', 'o', 'r', 'u', 'b', 'e', 'r', 'a', '-', 'n', 'e', 'a', 'r', '-', '0', '1'};
constexpr size_t kHashBytes = 32;

void initSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready)
    throw StoreError(StoreCause::CryptoUnavailable,
                     QStringLiteral("暗号ライブラリ (libsodium) を初期化できません。"));
}

// Wipes a buffer that held the word before its memory is released.
class WipedBytes {
 public:
  explicit WipedBytes(QByteArray bytes) : bytes_(std::move(bytes)) {}
  ~WipedBytes() { sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size())); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  const QByteArray& bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

QByteArray saltedHash(const QString& word,
                      const std::array<unsigned char, crypto_pwhash_SALTBYTES>& salt) {
  initSodium();
  const WipedBytes utf8(word.toUtf8());
  std::array<unsigned char, kHashBytes> out{};
  const int failed =
      crypto_pwhash(out.data(), out.size(), utf8.bytes().constData(),
                    static_cast<unsigned long long>(utf8.bytes().size()), salt.data(),
                    crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                    crypto_pwhash_ALG_ARGON2ID13);
  if (failed != 0)
    throw StoreError(
        StoreCause::OutOfMemory,
        QStringLiteral("保守用の合言葉のハッシュを計算できません: メモリが足りません。"));
  std::array<char, kHashBytes * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), out.data(), out.size());
  sodium_memzero(out.data(), out.size());
  return QByteArray(hex.data(), static_cast<qsizetype>(kHashBytes * 2));
}

bool sameHash(const QByteArray& computed, const QByteArray& stored) {
  // An empty or malformed stored hash (nothing configured) matches nothing.
  if (stored.size() != static_cast<qsizetype>(kHashBytes * 2) || computed.size() != stored.size())
    return false;
  return sodium_memcmp(computed.constData(), stored.constData(),
                       static_cast<size_t>(computed.size())) == 0;
}

}  // namespace

QByteArray hash(const QString& word) { return saltedHash(word, kFormatSalt); }

QByteArray nearHash(const QString& word) {
  return saltedHash(word.trimmed().toCaseFolded(), kNearSalt);
}

bool matches(const QString& typed, const QByteArray& storedHash) {
  if (storedHash.isEmpty()) return false;
  return sameHash(hash(typed), storedHash);
}

Recognition recognise(const QString& typed, const QByteArray& wordHash,
                      const QByteArray& nearWordHash) {
  Recognition seen;
  // Without a word every text is a name, and nothing is hashed.
  if (wordHash.isEmpty()) return seen;
  // Both hashes are always computed and compared, so the time a login takes
  // does not tell a near miss from any other name.
  const bool exact = sameHash(hash(typed), wordHash);
  seen.nearHash = nearHash(typed);
  const bool near = sameHash(seen.nearHash, nearWordHash);
  seen.kind = exact ? Typed::Word : near ? Typed::NearWord : Typed::Name;
  return seen;
}

}  // namespace MaintenanceWord
