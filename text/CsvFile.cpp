/*
 * Turns lists of fields into comma-separated bytes for a file, and marks or unmarks text cells
 * that a spreadsheet would run as formulas. write() joins the records into one string, passes it
 * through encode() and hands the bytes to SafeFile. It takes the fields as given, so neutralised()
 * has to be applied to text fields beforehand.
 */
#include "CsvFile.h"

#include <QStringEncoder>

#include "Cp932.h"
#include "DelimitedText.h"
#include "SafeFile.h"

namespace CsvFile {
namespace {

constexpr QChar kTextMark = u'\'';

bool startsFormula(QChar c) {
  return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Whether `text` is a formula starter behind `marks` or more leading "'".
bool formulaAfterMarks(const QString& text, qsizetype marks) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == kTextMark) ++i;
  return i >= marks && i < text.size() && startsFormula(text[i]);
}

}  // namespace

QString neutralised(const QString& text) {
  return formulaAfterMarks(text, 0) ? kTextMark + text : text;
}

// A "'" before anything but a formula starter belongs to the text and stays, as in "'abc"; an
// unmarked "=1" also comes back unchanged.
QString restored(const QString& text) { return formulaAfterMarks(text, 1) ? text.mid(1) : text; }

QByteArray encode(const QString& text, TextEncoding encoding, const QString& source,
                  StoreAction action) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return text.toUtf8();
    case TextEncoding::Utf8WithBom:
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16: {
      QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
      return utf16(text);
    }
    case TextEncoding::Cp932:
      if (const std::optional<char32_t> ch = cp932::firstUnmappable(text))
        throwStoreError(
            source, action, StoreCause::Unmappable,
            cp932::unmappableMessage(*ch) + QStringLiteral(" UTF-8 で書き出してください"));
      return cp932::encode(text);
  }
  return {};
}

void write(const QString& path, const QList<QStringList>& records, TextEncoding encoding) {
  QString text;
  for (const QStringList& record : records) DelimitedText::appendRecord(text, record, u',');
  // encode() runs before SafeFile::write is entered, so a character without a form throws while
  // the old file is still untouched.
  SafeFile::write(path, encode(text, encoding, path, StoreAction::Save));
}

}  // namespace CsvFile
