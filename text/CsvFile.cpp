#include "CsvFile.h"

#include <QStringEncoder>

#include "Cp932.h"
#include "DelimitedText.h"
#include "SafeFile.h"

namespace CsvFile {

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
  SafeFile::write(path, encode(text, encoding, path, StoreAction::Save));
}

}  // namespace CsvFile
