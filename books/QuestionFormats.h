#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "BookFormat.h"
#include "BookQuestion.h"
#include "QuestionImport.h"

class Progress;
class TSession;

// Questions in and out of every format a book is imported from and exported
// to (BookFormat): CSV goes to QuestionImport and BookExport, the formats of
// learning platforms to their readers and writers. Every question found is
// judged by the rules of the CSV import (QuestionImport::Gathering), so the
// preview, its checks and the import are the same whatever the format.
namespace QuestionFormats {

// The preview of the file at `path` in `options.format`, or the format
// detected from its name and content (BookFormats::detect). XML is read by
// its declaration of encoding, GIFT and Aiken as CSV is (the encoding
// detected or `options.encoding`). Throws StoreError naming the file as
// QuestionImport::preview does, and for XML that is not well formed or has a
// document type declaration, and packages that are refused
// (QtiFormat::readPackage).
QuestionImport::Preview preview(const QString& path, const QuestionImport::Options& options,
                                const QuestionImport::QuestionKeys& bookKeys, Progress& progress);
// The same for a file in memory; `source` names it in errors and, with no
// format given, its extension helps to detect the format.
QuestionImport::Preview preview(const QByteArray& bytes, const QuestionImport::Options& options,
                                const QuestionImport::QuestionKeys& bookKeys = {},
                                const QString& source = {});

// Every question without a problem of the file `preview` read, read again
// as it read it, in file order. A file changed since is refused
// (StoreCause::Refused).
void forEachGoodRow(const QString& path, const QuestionImport::Preview& preview,
                    const QuestionImport::QuestionKeys& bookKeys, Progress& progress,
                    const QuestionImport::Take& take);
void forEachGoodRow(const QByteArray& bytes, const QuestionImport::Preview& preview,
                    const QuestionImport::QuestionKeys& bookKeys, const QuestionImport::Take& take,
                    const QString& source = {});

// preview() and forEachGoodRow() together, for a caller that writes the rows
// in a transaction it can still undo once it has seen the preview: the file
// is judged and handed on in one reading (for CSV,
// QuestionImport::previewTakingGoodRows), and a file of more than
// QuestionImport::kMaxRows questions is refused at the question past the
// limit. The preview's digest is empty: no second reading is to follow.
QuestionImport::Preview previewTakingGoodRows(const QString& path,
                                              const QuestionImport::Options& options,
                                              const QuestionImport::QuestionKeys& bookKeys,
                                              Progress& progress, const QuestionImport::Take& take);

// What an export wrote.
struct Written {
  int count = 0;
  // What the format could not carry, for people ("解説は Aiken 形式では書き
  // 出せません ...").
  QStringList notes;
};

// The bytes of `questions` in `format`. `encoding` is that of the text
// formats (CSV, GIFT, Aiken); XML is always UTF-8. Throws StoreError naming
// `source` as BookExport::text does, and when a package would hold too many
// items (StoreCause::TooLarge).
QByteArray text(const QList<BookQuestion::Question>& questions, BookFormat format,
                const QString& source, TextEncoding encoding = TextEncoding::Utf8,
                Written* written = nullptr);

// Reads the book at `bookPath` and replaces `path` with its questions in
// `format` as a whole (SafeFile), so a failure leaves the old file.
Written toFile(const QString& bookPath, const TSession& session, const QString& path,
               BookFormat format, TextEncoding encoding);

}  // namespace QuestionFormats
