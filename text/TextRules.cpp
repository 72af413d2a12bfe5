#include "TextRules.h"

#include "Cp932.h"

namespace TextRules {

namespace {

bool isDirectionMark(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::optional<Forbidden> firstForbidden(const QString& text, LineBreaks lineBreaks) {
  // Every forbidden character lies in the Basic Multilingual Plane, so units
  // can be looked at one by one; a surrogate is never one of them.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char32_t c = text.at(i).unicode();
    // Printable ASCII, kana and kanji lie outside every forbidden range.
    if ((c >= 0x20 && c < 0x7F) || c > 0x2069) continue;
    const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\t';
    if (lineBreak && lineBreaks == LineBreaks::Allowed) continue;
    if (isControl(c) || isDirectionMark(c)) return Forbidden{c, i};
  }
  return std::nullopt;
}

QString forbiddenMessage(char32_t character) {
  const QString code =
      QStringLiteral("%1").arg(static_cast<uint>(character), 4, 16, QLatin1Char('0')).toUpper();
  return QStringLiteral("制御文字や文字の向きを変える記号 (U+%1) は使えません。").arg(code);
}

std::optional<QString> nameRefusal(const QString& name) {
  if (const auto bad = firstForbidden(name, LineBreaks::Refused))
    return forbiddenMessage(bad->character);
  if (const auto bad = cp932::firstUnmappable(name)) return cp932::unmappableMessage(*bad);
  return std::nullopt;
}

}  // namespace TextRules
