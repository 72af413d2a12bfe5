/*
 * Ties each format to its names and extension through one table, and guesses the format of a file
 * from its first bytes and name. The guess goes from strong evidence to weak and stops at the
 * first hit: zip signature, XML markers, extension, text patterns, and CSV when nothing matched.
 */
#include "BookFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "TextEncoding.h"

namespace BookFormats {
namespace {

struct Known {
  BookFormat format;
  const char* name;
  const char* displayName;
  const char* suffix;
};

// The first entry is also what known() falls back on, so CSV has to stay first, and a format added
// to the enum without a row here would be shown as CSV. names() lists the formats in this order.
constexpr Known kKnown[] = {
    {BookFormat::Csv, "csv", "CSV", "csv"},
    {BookFormat::MoodleXml, "moodle", "Moodle XML", "xml"},
    {BookFormat::Gift, "gift", "GIFT", "gift"},
    {BookFormat::Aiken, "aiken", "Aiken", "txt"},
    {BookFormat::QtiItem, "qti", "QTI 2.1 (問題ファイル)", "xml"},
    {BookFormat::QtiPackage, "qti-package", "QTI 2.1 (パッケージ)", "zip"},
};

const Known& known(BookFormat format) {
  for (const Known& k : kKnown)
    if (k.format == format) return k;
  return kKnown[0];
}

// How much of a file detection looks at.
constexpr qint64 kHeadSize = 64 * 1024;

}  // namespace

QString displayName(BookFormat format) { return QString::fromUtf8(known(format).displayName); }

std::optional<BookFormat> byName(const QString& name) {
  for (const Known& k : kKnown)
    if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) return k.format;
  return std::nullopt;
}

QStringList names() {
  QStringList list;
  for (const Known& k : kKnown) list.append(QString::fromLatin1(k.name));
  return list;
}

QString suffix(BookFormat format) { return QString::fromLatin1(known(format).suffix); }

BookFormat detect(const QByteArray& head, const QString& fileName) {
  // Signatures that no text file has come first: they hold whatever the name says.
  if (head.startsWith("PK\x03\x04")) return BookFormat::QtiPackage;
  const QString text = TextEncodings::decode(head, TextEncodings::detect(head));
  const QString start = text.trimmed();
  // XML with neither marker in the head is not decided here but falls through to its extension,
  // where "xml" means Moodle XML.
  if (start.startsWith(u'<')) {
    if (start.contains(QLatin1String("<quiz"))) return BookFormat::MoodleXml;
    if (start.contains(QLatin1String("assessmentItem"))) return BookFormat::QtiItem;
  }
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("csv") || suffix == QLatin1String("tsv")) return BookFormat::Csv;
  if (suffix == QLatin1String("gift")) return BookFormat::Gift;
  if (suffix == QLatin1String("zip")) return BookFormat::QtiPackage;
  if (suffix == QLatin1String("xml")) return BookFormat::MoodleXml;
  // Text files (*.txt and the like): Aiken's answer line, GIFT's answers in
  // braces.
  static const QRegularExpression aiken(QStringLiteral("^ANSWER\\s*:\\s*[A-Za-z]\\s*$"),
                                        QRegularExpression::MultilineOption);
  // Multiline mode lets ^ and $ match at each line, so "ANSWER: B" is found below the question and
  // its choices.
  if (aiken.match(text).hasMatch()) return BookFormat::Aiken;
  // Wants an unescaped opening brace, then = or ~ after a blank or at the start of a line, then
  // the closing brace. In "Capital? {=Tokyo ~Osaka}" the blank before ~ makes the match; "\{" does
  // not count as an opening brace. Answers may stand on lines of their own, because [^}] also
  // matches line breaks.
  static const QRegularExpression gift(QStringLiteral("(^|[^\\\\])\\{[^}]*(^|\\s)[=~][^}]*\\}"),
                                       QRegularExpression::MultilineOption);
  if (gift.match(text).hasMatch()) return BookFormat::Gift;
  return BookFormat::Csv;
}

BookFormat detect(const QString& path) {
  QFile file(path);
  QByteArray head;
  // A file that can't be opened leaves `head` empty, so its extension decides, and CSV is the
  // answer for an extension not known here.
  if (file.open(QIODevice::ReadOnly)) head = file.read(kHeadSize);
  return detect(head, path);
}

}  // namespace BookFormats
