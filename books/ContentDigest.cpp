#include "ContentDigest.h"

#include <openssl/evp.h>

#include <new>

namespace {

// OpenSSL fails here only when it cannot allocate.
void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

// SHA-256, looked up once: a lookup at each digest (as EVP_sha256() makes
// one) takes locks, which showed when every question of a file is digested.
const EVP_MD* sha256() {
  static const EVP_MD* const md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
  }();
  return md;
}

}  // namespace

struct ContentDigest::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  Context() {
    if (!md) throw std::bad_alloc();
    start();
  }
  ~Context() { EVP_MD_CTX_free(md); }
  void start() { check(EVP_DigestInit_ex(md, sha256(), nullptr)); }
};

ContentDigest::ContentDigest() : context_(std::make_unique<Context>()) {}

ContentDigest::~ContentDigest() = default;

void ContentDigest::add(QByteArrayView bytes) {
  check(EVP_DigestUpdate(context_->md, bytes.data(), static_cast<size_t>(bytes.size())));
}

QByteArray ContentDigest::result() {
  QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
  unsigned int size = 0;
  check(EVP_DigestFinal_ex(context_->md, reinterpret_cast<unsigned char*>(digest.data()), &size));
  digest.truncate(size);
  context_->start();
  return digest;
}

QByteArray ContentDigest::of(QByteArrayView bytes) {
  QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
  unsigned int size = 0;
  check(EVP_Digest(bytes.data(), static_cast<size_t>(bytes.size()),
                   reinterpret_cast<unsigned char*>(digest.data()), &size, sha256(), nullptr));
  digest.truncate(size);
  return digest;
}
