#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text capacities are counted in bytes of the Japanese ANSI code page 932
// (Shift-JIS as Windows writes it), converted through ICU.
namespace cp932 {

// `text` with the characters that Linux input methods and web pages give in
// forms code page 932 lacks replaced by the forms Windows users type for the
// same marks: WAVE DASH by FULLWIDTH TILDE, DOUBLE VERTICAL LINE by PARALLEL
// TO, MINUS SIGN by FULLWIDTH HYPHEN-MINUS, EM DASH by HORIZONTAL BAR, and
// CENT, POUND and NOT SIGN by their full-width forms. Each replacement is one
// UTF-16 unit for one, so positions in the text stay valid. Text enters the
// program through this before its capacity is measured or it is checked.
QString withCp932Forms(const QString& text);

// The first character of `text` that has no code page 932 form, if any.
std::optional<char32_t> firstUnmappable(const QString& text);

// Throws StoreError naming `file` when `text` has a character without a code
// page 932 form; such text would otherwise be stored as "?".
void requireMappable(const QString& text, const QString& file);

// Clear Japanese description of the refusal, for message boxes and errors.
QString unmappableMessage(char32_t ch);

// Bytes of `text` in code page 932; characters without a form count as 2.
int byteLength(const QString& text);

// byteLength and firstUnmappable in one pass over `text`.
struct Measure {
  int bytes = 0;
  std::optional<char32_t> firstUnmappable;
};
Measure measure(const QString& text);

// The longest prefix of whole characters whose code page 932 form fits in
// `capacity` bytes. A double-byte character is never split.
QString cut(const QString& text, int capacity);

QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

}  // namespace cp932
