/*
 * Turns questions into delimited text, a title record followed by one record per question, and
 * encodes it as UTF-8 with or without a byte order mark, UTF-16LE or code page 932. Both entry
 * points feed the same Writer, one from a list in memory, the other from the rows of a book file.
 * The text gathers in one QString and is encoded only at the end, so the complete output is in
 * memory before a file is written.
 */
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

// The text of a header and the questions added, encoded when finished.
class Writer {
 public:
  Writer() {
    QStringList titles;
    for (int c = 0; c < BookQuestion::kFieldCount; ++c) titles.append(BookQuestion::columnTitle(c));
    DelimitedText::appendRecord(text_, titles, kSeparator);
  }

  void add(const BookQuestion::Question& question) {
    DelimitedText::appendRecord(text_, BookQuestion::values(question), kSeparator);
    // Counts questions only, not the title record, so a book without rows gives 0.
    ++count_;
  }
  int count() const { return count_; }

  QByteArray finish(const QString& source, TextEncoding encoding) const {
    switch (encoding) {
      case TextEncoding::Utf8:
        return text_.toUtf8();
      case TextEncoding::Utf8WithBom:
        return QByteArray("\xEF\xBB\xBF") + text_.toUtf8();
      case TextEncoding::Utf16: {
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return utf16(text_);
      }
      case TextEncoding::Cp932:
        // The whole text is checked before encoding, titles included, and the error names source,
        // which toFile sets to the book, not the CSV file.
        if (const std::optional<char32_t> ch = cp932::firstUnmappable(text_))
          throwStoreError(
              source, StoreAction::Read, StoreCause::Unmappable,
              cp932::unmappableMessage(*ch) + QStringLiteral(" UTF-8 で書き出してください"));
        return cp932::encode(text_);
    }
    return {};
  }

 private:
  QString text_;
  int count_ = 0;
};

}  // namespace

QByteArray text(const QList<BookQuestion::Question>& questions, const QString& source,
                TextEncoding encoding) {
  Writer writer;
  for (const BookQuestion::Question& question : questions) writer.add(question);
  return writer.finish(source, encoding);
}

int toFile(const QString& bookPath, const TSession& session, const QString& csvPath,
           TextEncoding encoding) {
  Writer writer;
  BookBulk::forEachRow(bookPath, session,
                       [&](const BookBulk::Row& row) { writer.add(row.question); });
  // finish runs before SafeFile::write is entered, so a refused character throws before the target
  // is touched.
  SafeFile::write(csvPath, writer.finish(bookPath, encoding));
  return writer.count();
}

}  // namespace BookExport
