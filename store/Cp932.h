#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text capacities are counted in bytes of the Japanese ANSI code page 932
// (Shift-JIS as Windows writes it), converted through ICU.
namespace cp932 {

// The first character of `text` that has no code page 932 form, if any.
std::optional<char32_t> firstUnmappable(const QString& text);

// Throws StoreError naming `file` when `text` has a character without a code
// page 932 form; such text would otherwise be stored as "?".
void requireMappable(const QString& text, const QString& file);

// Clear Japanese description of the refusal, for message boxes and errors.
QString unmappableMessage(char32_t ch);

// Bytes of `text` in code page 932; characters without a form count as 2.
int byteLength(const QString& text);

// The longest prefix of whole characters whose code page 932 form fits in
// `capacity` bytes. A double-byte character is never split.
QString cut(const QString& text, int capacity);

QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

}  // namespace cp932
