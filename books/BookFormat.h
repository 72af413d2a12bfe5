#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The formats questions come in and go out as: CSV or tab-separated text,
// and the formats learning platforms share question banks in.
enum class BookFormat {
  Csv,         // comma- or tab-separated text (QuestionImport, BookExport)
  MoodleXml,   // Moodle XML, <quiz> of <question type="multichoice">
  Gift,        // GIFT text
  Aiken,       // Aiken text
  QtiItem,     // one IMS QTI 2.1 assessmentItem file
  QtiPackage,  // an IMS content package (zip) of QTI 2.1 items and imsmanifest.xml
};

namespace BookFormats {

// Japanese name for choosing and reporting ("Moodle XML").
QString displayName(BookFormat format);
// The name `--format=` takes ("csv", "moodle", "gift", "aiken", "qti",
// "qti-package"), or nothing for an unknown name.
std::optional<BookFormat> byName(const QString& name);
QStringList names();
// The usual extension of a file written in `format`, without the dot.
QString suffix(BookFormat format);

// The format of the file at `path`: by its first bytes (a zip, an XML root
// element, GIFT's braces, Aiken's "ANSWER:") where they say it, otherwise
// by its extension; CSV when neither does.
BookFormat detect(const QString& path);
// The same for the first bytes of a file and its name.
BookFormat detect(const QByteArray& head, const QString& fileName);

}  // namespace BookFormats
