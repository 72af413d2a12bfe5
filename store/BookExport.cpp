#include "BookExport.h"

#include <QStringEncoder>

#include "BookBulk.h"
#include "Cp932.h"
#include "DelimitedText.h"
#include "SafeFile.h"
#include "StoreError.h"

namespace BookExport {
namespace {

constexpr QChar kSeparator = u',';

QStringList headerFields() {
  QStringList titles;
  for (int c = 0; c < BookQuestion::kFieldCount; ++c) titles.append(BookQuestion::columnTitle(c));
  return titles;
}

}  // namespace

QByteArray text(const QList<BookQuestion::Question>& questions, const QString& source,
                TextEncoding encoding) {
  QString out = DelimitedText::formatRecord(headerFields(), kSeparator);
  for (const BookQuestion::Question& question : questions)
    out += DelimitedText::formatRecord(BookQuestion::values(question), kSeparator);

  switch (encoding) {
    case TextEncoding::Utf8:
      return out.toUtf8();
    case TextEncoding::Utf8WithBom:
      return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
    case TextEncoding::Utf16: {
      QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
      return utf16(out);
    }
    case TextEncoding::Cp932:
      if (const std::optional<char32_t> ch = cp932::firstUnmappable(out))
        throwStoreError(
            source, StoreAction::Read, StoreCause::Unmappable,
            cp932::unmappableMessage(*ch) + QStringLiteral(" UTF-8 で書き出してください"));
      return cp932::encode(out);
  }
  return {};
}

int toFile(const QString& bookPath, const TSession& session, const QString& csvPath,
           TextEncoding encoding) {
  QList<BookQuestion::Question> questions;
  for (const BookBulk::Row& row : BookBulk::readRows(bookPath, session))
    questions.append(row.question);
  SafeFile::write(csvPath, text(questions, bookPath, encoding));
  return static_cast<int>(questions.size());
}

}  // namespace BookExport
