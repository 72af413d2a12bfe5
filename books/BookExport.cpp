/*
 * Builds a book's comma-separated text in memory and encodes it in one go at the end. Both entry
 * points feed a Writer, text() from a list and toFile() from the rows BookBulk hands over one at a
 * time, so the two give the same records for the same questions.
 */
#include "BookExport.h"

#include "BookBulk.h"
#include "CsvFile.h"
#include "DelimitedText.h"
#include "SafeFile.h"
#include "StoreError.h"

namespace BookExport {
namespace {

constexpr QChar kSeparator = u',';

// The text of a header and the questions added, encoded when finished.
class Writer {
 public:
  // The header goes in at construction, so an export without questions still yields the title row.
  Writer() {
    QStringList titles;
    for (int c = 0; c < BookQuestion::kFieldCount; ++c) titles.append(BookQuestion::columnTitle(c));
    DelimitedText::appendRecord(text_, titles, kSeparator);
  }

  void add(const BookQuestion::Question& question) {
    QStringList values = BookQuestion::values(question);
    for (QString& value : values) value = CsvFile::neutralised(value);
    DelimitedText::appendRecord(text_, values, kSeparator);
    ++count_;
  }
  int count() const { return count_; }

  QByteArray finish(const QString& source, TextEncoding encoding) const {
    return CsvFile::encode(text_, encoding, source, StoreAction::Read);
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
  // The text is encoded before SafeFile::write is entered: a character the encoding lacks throws
  // while `csvPath` is still untouched.
  SafeFile::write(csvPath, writer.finish(bookPath, encoding));
  return writer.count();
}

}  // namespace BookExport
