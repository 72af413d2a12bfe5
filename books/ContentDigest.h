#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

// The SHA-256 digest of bytes fed in pieces: what tells that a file read
// twice (the preview, then the import) is the same file. It is computed by
// OpenSSL, which uses the processor's SHA instructions where there are any;
// Qt's own SHA-256 took about seven times as long, which for a file of
// 64 MiB read twice was a second of an import.
class ContentDigest {
 public:
  ContentDigest();
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;

  void add(QByteArrayView bytes);
  // The 32 bytes of the digest of everything added; the digest then starts
  // again from nothing.
  QByteArray result();

  // The digest of `bytes` alone.
  static QByteArray of(QByteArrayView bytes);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};
