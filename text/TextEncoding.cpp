#include "TextEncoding.h"

#include <QStringDecoder>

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

}  // namespace TextEncodings
