#include "TextEncoding.h"

#include <cstring>

#include <QStringDecoder>
#include <algorithm>
#include <utility>

#include "Cp932.h"

namespace TextEncodings {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom("\xFF\xFE");
const QByteArray kUtf16BeBom("\xFE\xFF");

bool isUtf16(const QByteArray& bytes) {
  return bytes.startsWith(kUtf16LeBom) || bytes.startsWith(kUtf16BeBom);
}

}  // namespace

TextEncoding detect(const QByteArray& bytes) {
  if (bytes.startsWith(kUtf8Bom)) return TextEncoding::Utf8WithBom;
  if (isUtf16(bytes)) return TextEncoding::Utf16;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString ignored = utf8(bytes);
  return utf8.hasError() ? TextEncoding::Cp932 : TextEncoding::Utf8;
}

QString decode(const QByteArray& bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8WithBom: {
      const QByteArray body = bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes;
      return QString::fromUtf8(body);
    }
    case TextEncoding::Utf16: {
      // The byte order mark tells the order; without one, little-endian as
      // Windows writes it.
      if (bytes.startsWith(kUtf16BeBom)) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        return decoder(bytes.mid(2));
      }
      QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
      return decoder(bytes.startsWith(kUtf16LeBom) ? bytes.mid(2) : bytes);
    }
    case TextEncoding::Cp932:
      return cp932::decode(bytes);
  }
  return {};
}

QString displayName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return QStringLiteral("UTF-8");
    case TextEncoding::Utf8WithBom:
      return QStringLiteral("UTF-8 (BOM 付き)");
    case TextEncoding::Utf16:
      return QStringLiteral("UTF-16");
    case TextEncoding::Cp932:
      return QStringLiteral("シフトJIS (CP932)");
  }
  return {};
}

bool looksLikeUtf8(QByteArrayView bytes) {
  const bool anyMultiByte =
      std::any_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<uchar>(b) >= 0x80; });
  if (!anyMultiByte) return false;
  Utf8Check check;
  check.feed(bytes);
  return check.valid();
}

namespace {

// Whether the eight bytes at `p` are all ASCII.
bool allAscii8(const uchar* p) {
  quint64 word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

void Utf8Check::feed(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.data());
  const uchar* const end = p + bytes.size();
  while (p < end && valid_) {
    if (needed_ == 0) {
      // Characters that lie whole in the piece are taken at once: a run of
      // ASCII eight bytes at a time, and the two- and three-byte forms (kana
      // and kanji) in one test each. The rest goes byte by byte.
      const uchar lead = *p;
      if (lead < 0x80) {
        ++p;
        while (end - p >= 8 && allAscii8(p)) p += 8;
        continue;
      }
      if ((lead & 0xE0) == 0xC0 && end - p >= 2) {
        valid_ = lead >= 0xC2 && (p[1] & 0xC0) == 0x80;  // C0 and C1 begin overlong forms
        p += 2;
        continue;
      }
      if ((lead & 0xF0) == 0xE0 && end - p >= 3) {
        const char32_t value =
            (char32_t(lead & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
        valid_ = (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && value >= 0x800 &&
                 (value < 0xD800 || value > 0xDFFF);
        p += 3;
        continue;
      }
    }
    step(*p++);
  }
}

void Utf8Check::step(uchar b) {
  if (needed_ > 0) {
    if ((b & 0xC0) != 0x80) {
      valid_ = false;
      return;
    }
    value_ = (value_ << 6) | (b & 0x3F);
    if (--needed_ == 0 &&
        (value_ < minimum_ || value_ > 0x10FFFF || (value_ >= 0xD800 && value_ <= 0xDFFF)))
      valid_ = false;
    return;
  }
  if (b < 0x80) return;
  if ((b & 0xE0) == 0xC0) {
    needed_ = 1, value_ = b & 0x1F, minimum_ = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    needed_ = 2, value_ = b & 0x0F, minimum_ = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    needed_ = 3, value_ = b & 0x07, minimum_ = 0x10000;
  } else {
    valid_ = false;
  }
}

namespace {

QStringDecoder::Encoding utfOf(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16 ? QStringDecoder::Utf16LE : QStringDecoder::Utf8;
}

// Code page 932 lead bytes, each followed by one trail byte.
bool isCp932Lead(uchar b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

Decoder::Decoder(TextEncoding encoding) : encoding_(encoding), utf_(utfOf(encoding)) {}

QString Decoder::decode(QByteArrayView bytes) {
  if (atStart_) {
    atStart_ = false;
    if (encoding_ == TextEncoding::Utf16) {
      // The byte order mark tells the order; without one, little-endian as
      // Windows writes it.
      if (bytes.startsWith(kUtf16BeBom)) utf_ = QStringDecoder(QStringDecoder::Utf16BE);
      if (bytes.startsWith(kUtf16BeBom) || bytes.startsWith(kUtf16LeBom)) bytes = bytes.sliced(2);
    } else if (encoding_ != TextEncoding::Cp932 && bytes.startsWith(kUtf8Bom)) {
      bytes = bytes.sliced(kUtf8Bom.size());
    }
  }
  if (encoding_ != TextEncoding::Cp932) return utf_(bytes);

  // A piece may end between a lead byte and its trail byte: that lead byte
  // waits for the next piece.
  QByteArray joined = pending_ + bytes.toByteArray();
  qsizetype end = 0;
  while (end < joined.size()) {
    const bool lead = isCp932Lead(static_cast<uchar>(joined[end]));
    if (lead && end + 1 == joined.size()) break;
    end += lead ? 2 : 1;
  }
  pending_ = joined.mid(end);
  joined.truncate(end);
  return cp932::decode(joined);
}

QString Decoder::finish() {
  const QByteArray rest = std::exchange(pending_, {});
  return rest.isEmpty() ? QString() : cp932::decode(rest);
}

}  // namespace TextEncodings
