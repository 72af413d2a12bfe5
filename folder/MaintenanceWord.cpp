#include "MaintenanceWord.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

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
constexpr size_t kPrintableHash = kHashBytes * 2;
constexpr size_t kPrintableSalt = crypto_pwhash_SALTBYTES * 2;
using Salt = std::array<unsigned char, crypto_pwhash_SALTBYTES>;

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

QByteArray saltedHash(const QString& word, const Salt& salt) {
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
  return QByteArray(hex.data(), static_cast<qsizetype>(kPrintableHash));
}

bool isHex(const QByteArray& text, size_t size) {
  if (text.size() != static_cast<qsizetype>(size)) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The folder's salt from its printable form; nothing when it is malformed.
std::optional<Salt> saltOf(const QByteArray& printable) {
  if (!isHex(printable, kPrintableSalt)) return std::nullopt;
  const QByteArray bytes = QByteArray::fromHex(printable);
  Salt salt{};
  std::copy(bytes.cbegin(), bytes.cend(), salt.begin());
  return salt;
}

bool sameHash(const QByteArray& computed, const QByteArray& stored) {
  // An empty or malformed stored hash (nothing configured) matches nothing.
  if (stored.size() != static_cast<qsizetype>(kPrintableHash) || computed.size() != stored.size())
    return false;
  return sodium_memcmp(computed.constData(), stored.constData(),
                       static_cast<size_t>(computed.size())) == 0;
}

// The hash of `typed` to compare with what `word` keeps: its salted check
// when it has one, its hash otherwise.
bool isWord(const QString& typed, const Stored& word) {
  if (word.hash.isEmpty()) return false;
  if (!hasCheck(word)) return sameHash(hash(typed), word.hash);
  return sameHash(saltedHash(typed, *saltOf(word.salt)), word.check);
}

}  // namespace

QByteArray hash(const QString& word) { return saltedHash(word, kFormatSalt); }

bool isPrintableHash(const QByteArray& text) { return isHex(text, kPrintableHash); }

bool hasCheck(const Stored& stored) {
  return saltOf(stored.salt).has_value() && isHex(stored.check, kPrintableHash);
}

Stored stored(const QString& word, const QByteArray& folderSalt) {
  Stored result{hash(word), folderSalt, {}};
  std::optional<Salt> salt = saltOf(folderSalt);
  if (!salt) {
    initSodium();
    salt.emplace();
    randombytes_buf(salt->data(), salt->size());
    result.salt = QByteArray(reinterpret_cast<const char*>(salt->data()),
                             static_cast<qsizetype>(salt->size()))
                      .toHex();
  }
  result.check = saltedHash(word, *salt);
  return result;
}

bool matches(const QString& typed, const Stored& stored) { return isWord(typed, stored); }

QByteArray nearHash(const QString& word) {
  return saltedHash(word.trimmed().toCaseFolded(), kNearSalt);
}

bool matches(const QString& typed, const QByteArray& storedHash) {
  if (storedHash.isEmpty()) return false;
  return sameHash(hash(typed), storedHash);
}

Recognition recognise(const QString& typed, const Stored& word, const QByteArray& nearWordHash) {
  Recognition seen;
  // Without a word every text is a name, and nothing is hashed.
  if (word.hash.isEmpty()) return seen;
  // Both hashes are always computed and compared, so the time a login takes
  // does not tell a near miss from any other name.
  const bool exact = isWord(typed, word);
  seen.nearHash = nearHash(typed);
  const bool near = sameHash(seen.nearHash, nearWordHash);
  seen.kind = exact ? Typed::Word : near ? Typed::NearWord : Typed::Name;
  return seen;
}

}  // namespace MaintenanceWord
