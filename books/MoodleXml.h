#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include "BookQuestion.h"
#include "FormatReading.h"

// Moodle XML: a <quiz> of <question> elements. A question of type
// "multichoice" with a single answer is read: its text, the answer of
// fraction 100 as the right one, the two of fraction 0 as the wrong ones, the
// general feedback as the explanation. Category pseudo-questions are passed
// over and counted; questions of any other type or shape are refused.
// The file is read as a stream by QXmlStreamReader; a file with a document
// type declaration is refused before anything in it is used, so no external
// entity is ever fetched and no entity expanded.
namespace MoodleXml {

// Reads `device`, handing each question to `reading.visit` with its texts
// still in their formats (FormatReading::makePlain makes them plain). Throws StoreError
// naming `reading.name`: StoreCause::Refused for a document type
// declaration, StoreCause::BadText for XML that is not well formed or not a
// <quiz>.
void read(QIODevice& device, FormatReading::Reading& reading);

// Questions written as a <quiz>, one after another.
class Writer {
 public:
  Writer();
  ~Writer();
  void add(const BookQuestion::Question& question);
  QByteArray finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A question's name where a format needs one: its first line, cut short.
QString nameOf(const BookQuestion::Question& question, int number);

}  // namespace MoodleXml
