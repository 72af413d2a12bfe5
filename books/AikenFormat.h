#pragma once

#include <QString>

#include "BookQuestion.h"
#include "FormatReading.h"

// Aiken, the plainest format platforms read: the question's line, its
// choices one a line as "A. text" or "A) text", then "ANSWER: A". It has no
// place for an explanation.
namespace AikenFormat {

// Hands each question of `text` to `reading.visit`. A question's text may
// take several lines; one without an "ANSWER:" line, whose answer names no
// choice, or with other than three choices is refused.
void read(const QString& text, FormatReading::Reading& reading);

// The text of `question` as one Aiken question: the right answer is A. The
// explanation is left out.
QString question(const BookQuestion::Question& question);

}  // namespace AikenFormat
