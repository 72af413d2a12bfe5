#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "QuestionImport.h"

class Progress;

// What the readers of the platforms' formats (Moodle XML, GIFT, Aiken, QTI)
// share: each hands on every question it finds, with its place in the file
// and what it found itself, and QuestionFormats judges them as the rows of a
// CSV file are judged.
namespace FormatReading {

struct Found {
  int line = 0;        // where the question starts (its number in a package)
  QString place;       // empty, or "3 問目 (items/q3.xml)" where a line says too little
  QStringList values;  // question, right answer, wrong answers, explanation
  // The format each value is still written in, for makePlain(); empty when
  // the reader made them plain text itself.
  QStringList formats;
  // Why the question is not taken (problems) and what was left out of it
  // (warnings).
  QList<QuestionImport::Issue> issues;

  void refuse(const QString& message);
  void warn(const QString& message);
};

using Visit = std::function<void(Found&&)>;

// What a reader is given and tells besides the questions.
struct Reading {
  QString name;  // the file, for errors
  Progress* progress = nullptr;
  std::optional<TextEncoding> encoding;  // text formats: the user's choice
  TextEncoding encodingUsed = TextEncoding::Utf8;
  QStringList notes;  // what was passed over, for people
  Visit visit;

  // Throws StoreError with StoreCause::Cancelled when the user stopped.
  void checkCancelled() const;
};

// Plain text of a platform's text in `format` ("html", "moodle_auto_format",
// "plain_text", "markdown"; GIFT's "[html]" and the like), noting in `found`
// what HTML held that a book cannot.
QString plainText(const QString& text, const QString& format, Found& found);

// The values of `found` still in their formats (Found::formats) made plain
// text, what each dropped warned of before the reader's own findings. A
// reader leaves this to the judging, which can run on another thread than
// the parse.
void makePlain(Found& found);

// The question's right answer and two wrong ones as the book holds them,
// from the answers found (`right` marks each; `formats`, when given, the
// format of each, taken into Found::formats alongside): a question with more
// or fewer than three answers or other than one right one is refused.
void takeAnswers(Found& found, const QStringList& answers, const QList<bool>& right,
                 const QStringList& formats = {});

// The message for a type of question that is not taken; `type` names it
// ("種類「truefalse」の問題").
QString otherTypeMessage(const QString& type);

}  // namespace FormatReading
