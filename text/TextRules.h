#pragma once

#include <QString>
#include <optional>

// Characters no stored text may hold, whatever its encoding: control
// characters (NUL and the rest of C0 and C1, DEL) and the invisible marks
// that reverse or isolate the direction of text (U+202A to U+202E, U+2066
// to U+2069, U+200E, U+200F, U+061C), which make a name or question read
// otherwise on screen, in a report and in a spreadsheet than it is stored.
namespace TextRules {

enum class LineBreaks {
  Refused,  // names, titles: one line, no tab
  Allowed,  // questions and explanations: LF, CR and tab are text
};

// The first forbidden character of `text` and its index in UTF-16 units.
struct Forbidden {
  char32_t character = 0;
  qsizetype index = 0;
};
std::optional<Forbidden> firstForbidden(const QString& text, LineBreaks lineBreaks);

// Clear Japanese description of the refusal, naming the character by its
// code ("U+0000").
QString forbiddenMessage(char32_t character);

// Why a quiz taker's name cannot be taken, in the words the login shows, or
// nothing when it can: a forbidden character (line breaks and tabs
// included), or a character without a code page 932 form. The desktop
// login, the browser's login and the classroom client all ask this.
std::optional<QString> nameRefusal(const QString& name);

}  // namespace TextRules
