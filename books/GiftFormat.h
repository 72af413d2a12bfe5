#pragma once

#include <QList>
#include <QString>

#include "BookQuestion.h"
#include "FormatReading.h"

// GIFT, the text format Moodle reads and writes: questions separated by an
// empty line, "//" comment lines, "::title::" before the text, a "[html]",
// "[plain]", "[moodle]" or "[markdown]" marker, the answers in braces,
// "{=right ~wrong ~wrong ####general feedback}", and "\" before each of
// "~ = # { } :" and itself where it is text ("\n": a line break).
namespace GiftFormat {

// Hands each question of `text` to `reading.visit`: multiple choice with
// one right and two wrong answers is taken; true/false, short answer,
// matching, numerical, essay, descriptions, partial credit and other
// numbers of answers are refused. "$CATEGORY:" lines are passed over and
// counted.
void read(const QString& text, FormatReading::Reading& reading);

// The text of `question` as one GIFT question (no empty line after it).
QString question(const BookQuestion::Question& question, int number);

// Text with GIFT's special characters escaped and line breaks as "\n".
QString escaped(const QString& text);

}  // namespace GiftFormat
