#include "Cp932.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <memory>

#include "StoreError.h"

namespace cp932 {
namespace {

// Bytes that are no code page 932 character become U+FFFD, which has no
// form of its own and is therefore refused wherever text is stored. ICU's
// own substitute for an unassigned byte would be U+001A, a control character
// that code page 932 has, so a damaged file would pass unnoticed.
void replaceByFffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                   UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // resets and closes: nothing to write
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

// ICU's "windows-932" is IBM-943 as Windows maps it ("～" U+FF5E, "－" U+FF0D,
// NEC and IBM extensions). The stop callback makes a character without a form
// an error instead of a silent substitute.
class Cp932Converter {
 public:
  Cp932Converter() {
    UErrorCode status = U_ZERO_ERROR;
    cnv_ = ucnv_open("windows-932", &status);
    if (U_FAILURE(status)) {
      cnv_ = nullptr;
      return;
    }
    ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(cnv_, replaceByFffd, nullptr, nullptr, nullptr, &status);
  }
  ~Cp932Converter() {
    if (cnv_) ucnv_close(cnv_);
  }
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  UConverter* get() const {
    if (!cnv_)
      throw StoreError(
          StoreCause::Other,
          QStringLiteral("シフトJIS (windows-932) の変換表を ICU から読み込めません。"));
    return cnv_;
  }

 private:
  UConverter* cnv_ = nullptr;
};

UConverter* converter() {
  thread_local Cp932Converter c;
  return c.get();
}

// One character of a text: a code point, or a lone surrogate, which has no
// code page 932 form.
struct CodePoint {
  char32_t value;
  qsizetype units;  // 1 or 2 UTF-16 code units
  bool loneSurrogate;
};

CodePoint codePointAt(QStringView text, qsizetype i) {
  const QChar c = text[i];
  if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
    return {QChar::surrogateToUcs4(c, text[i + 1]), 2, false};
  return {c.unicode(), 1, c.isSurrogate()};
}

// The code page 932 bytes of one character in `out`; returns their number,
// 0 when the character has no form.
int encodeCodePoint(QStringView text, const CodePoint& cp, qsizetype at, char out[4]) {
  if (cp.loneSurrogate) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const int n =
      ucnv_fromUChars(converter(), out, 4, reinterpret_cast<const UChar*>(text.utf16() + at),
                      static_cast<int32_t>(cp.units), &status);
  if (U_FAILURE(status) || n <= 0) return 0;
  return n;
}

// Width that a character without a form is given, like a double-byte one.
constexpr int kUnmappableWidth = 2;
const char kUnmappableSubstitute[] = "\x81\x48";  // "？"

// The code page 932 width (1 or 2 bytes; 0 without a form) of every
// character of the Basic Multilingual Plane, asked of ICU a block of 256
// characters at a time on first use. Measuring text is then a look-up per
// character instead of a conversion, which matters for imports of 100,000
// questions. Code page 932 has nothing outside that plane.
class WidthTable {
 public:
  int width(char16_t unit) {
    std::unique_ptr<Block>& block = blocks_[unit >> 8];
    if (!block) block = fill(unit & 0xff00);
    return (*block)[unit & 0xff];
  }

 private:
  using Block = std::array<quint8, 256>;

  static std::unique_ptr<Block> fill(char16_t first) {
    auto block = std::make_unique<Block>();
    for (int i = 0; i < 256; ++i) {
      const UChar unit = static_cast<UChar>(first + i);
      char out[4];
      UErrorCode status = U_ZERO_ERROR;
      const int n = ucnv_fromUChars(converter(), out, 4, &unit, 1, &status);
      (*block)[i] = U_FAILURE(status) || n <= 0 ? 0 : static_cast<quint8>(n);
    }
    return block;
  }

  std::array<std::unique_ptr<Block>, 256> blocks_;
};

WidthTable& widthTable() {
  thread_local WidthTable table;
  return table;
}

// Bytes of one character in code page 932, 0 when it has no form.
int widthOf(WidthTable& table, const CodePoint& cp, QStringView text, qsizetype at) {
  if (cp.units != 1 || cp.loneSurrogate) return 0;
  const char16_t unit = text[at].unicode();
  return unit < 0x80 ? 1 : table.width(unit);
}

bool isAscii(QStringView text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit) {
  WidthTable& table = widthTable();
  for (qsizetype i = 0; i < text.size();) {
    // Nearly every character is one unit: its width straight from the table.
    const char16_t unit = text[i].unicode();
    if (!QChar::isSurrogate(unit)) {
      if (!visit(CodePoint{unit, 1, false}, i, unit < 0x80 ? 1 : table.width(unit))) return;
      ++i;
      continue;
    }
    const CodePoint cp = codePointAt(text, i);
    if (!visit(cp, i, widthOf(table, cp, text, i))) return;
    i += cp.units;
  }
}

// The code page 932 length of the whole text, or nothing when some
// character has no form (then it is encoded a character at a time).
std::optional<int> wholeLength(QStringView text) {
  int total = 0;
  bool mappable = true;
  forEachCodePoint(text, [&](const CodePoint&, qsizetype, int n) {
    total += n;
    mappable = n > 0;
    return mappable;
  });
  if (!mappable) return std::nullopt;
  return total;
}

// The well-known pairs: a character without a code page 932 form and the
// code page 932 character that stands for the same mark on Windows.
struct FormPair {
  char16_t from;
  char16_t to;
};
constexpr FormPair kFormPairs[] = {
    {u'\u301C', u'\uFF5E'},  // WAVE DASH → FULLWIDTH TILDE
    {u'\u2016', u'\u2225'},  // DOUBLE VERTICAL LINE → PARALLEL TO
    {u'\u2212', u'\uFF0D'},  // MINUS SIGN → FULLWIDTH HYPHEN-MINUS
    {u'\u2014', u'\u2015'},  // EM DASH → HORIZONTAL BAR
    {u'\u00A2', u'\uFFE0'},  // CENT SIGN → FULLWIDTH CENT SIGN
    {u'\u00A3', u'\uFFE1'},  // POUND SIGN → FULLWIDTH POUND SIGN
    {u'\u00AC', u'\uFFE2'},  // NOT SIGN → FULLWIDTH NOT SIGN
};

// The range the pairs' first characters lie in, and the gap inside it
// where Japanese text spends most of its characters outside: kana and kanji
// lie above it, so most characters are passed by two comparisons.
constexpr char16_t kFirstFormless = u'\u00A2';
constexpr char16_t kLastLatinFormless = u'\u00AC';
constexpr char16_t kFirstMarkFormless = u'\u2014';
constexpr char16_t kLastFormless = u'\u301C';

std::optional<char16_t> cp932FormOf(char16_t unit) {
  if (unit < kFirstFormless || unit > kLastFormless ||
      (unit > kLastLatinFormless && unit < kFirstMarkFormless))
    return std::nullopt;
  for (const FormPair& pair : kFormPairs)
    if (pair.from == unit) return pair.to;
  return std::nullopt;
}

}  // namespace

QString withCp932Forms(const QString& text) {
  QString out = text;  // shares the data until a character is replaced
  const QChar* units = text.constData();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = units[i].unicode();
    // ASCII, kana and kanji lie outside the pairs' range: the common case.
    if (unit < kFirstFormless || unit > kLastFormless) continue;
    if (const std::optional<char16_t> form = cp932FormOf(unit)) out[i] = QChar(*form);
  }
  return out;
}

std::optional<char32_t> firstUnmappable(const QString& text) {
  std::optional<char32_t> found;
  forEachCodePoint(text, [&](const CodePoint& cp, qsizetype, int n) {
    if (n == 0) found = cp.value;
    return n != 0;
  });
  return found;
}

QString unmappableMessage(char32_t ch) {
  const QString code =
      QStringLiteral("U+%1").arg(static_cast<uint>(ch), 4, 16, QLatin1Char('0')).toUpper();
  const bool showable = !QChar::isSurrogate(ch) && QChar::isPrint(ch);
  if (showable)
    return QStringLiteral("「%1」(%2) はシフトJISで表せないため使えません。")
        .arg(QString::fromUcs4(&ch, 1), code);
  return QStringLiteral("文字 %1 はシフトJISで表せないため使えません。").arg(code);
}

void requireMappable(const QString& text, const QString& file) {
  const std::optional<char32_t> ch = firstUnmappable(text);
  if (!ch) return;
  if (file.isEmpty()) throw StoreError(StoreCause::Unmappable, unmappableMessage(*ch));
  throwStoreError(file, StoreAction::Save, StoreCause::Unmappable, unmappableMessage(*ch));
}

Measure measure(const QString& text) {
  Measure result;
  forEachCodePoint(text, [&](const CodePoint& cp, qsizetype, int n) {
    if (n == 0 && !result.firstUnmappable) result.firstUnmappable = cp.value;
    result.bytes += n > 0 ? n : kUnmappableWidth;
    return true;
  });
  return result;
}

int byteLength(const QString& text) {
  int total = 0;
  forEachCodePoint(text, [&](const CodePoint&, qsizetype, int n) {
    total += n > 0 ? n : kUnmappableWidth;
    return true;
  });
  return total;
}

QString cut(const QString& text, int capacity) {
  qsizetype end = 0;
  int total = 0;
  forEachCodePoint(text, [&](const CodePoint& cp, qsizetype at, int n) {
    const int width = n > 0 ? n : kUnmappableWidth;
    if (total + width > capacity) return false;
    total += width;
    end = at + cp.units;
    return true;
  });
  return end == text.size() ? text : text.left(end);
}

QByteArray encode(const QString& text) {
  if (isAscii(text)) return text.toLatin1();
  if (const std::optional<int> whole = wholeLength(text)) {
    QByteArray out(*whole, Qt::Uninitialized);
    UConverter* cnv = converter();
    ucnv_resetFromUnicode(cnv);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                    reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                    &status);
    if (U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING) return out;
  }
  QByteArray out;
  out.reserve(text.size() * 2);
  forEachCodePoint(text, [&](const CodePoint& cp, qsizetype at, int n) {
    char bytes[4];
    if (n > 0 && encodeCodePoint(text, cp, at, bytes) == n)
      out.append(bytes, n);
    else
      out.append(kUnmappableSubstitute, kUnmappableWidth);
    return true;
  });
  return out;
}

QString decode(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  QString out(bytes.size(), Qt::Uninitialized);  // never more units than bytes
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = converter();
  ucnv_resetToUnicode(cnv);
  const int n =
      ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
    throw StoreError(StoreCause::BadText, QStringLiteral("シフトJISの文字列を変換できません: %1")
                                              .arg(QString::fromLatin1(u_errorName(status))));
  out.truncate(n);
  return out;
}

}  // namespace cp932
