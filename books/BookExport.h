#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "BookQuestion.h"
#include "TextEncoding.h"

class TSession;

// Writing a book's questions as comma-separated text that the import reads
// back to the same rows: a header row "問題,正解,誤答1,誤答2,解説", then one
// record per question in ascending QuestionID, quoted where RFC 4180 needs
// it, lines ended by CRLF. A value a spreadsheet would run as a formula goes
// out as text (CsvFile::neutralised); the import restores it.
namespace BookExport {

// The text of `questions` in `encoding` (UTF-8 with its byte order mark by
// default, as spreadsheet programs expect; or code page 932). Throws
// StoreError naming `source` when a value has no code page 932 form and
// code page 932 was asked for: it would otherwise be written as "?".
QByteArray text(const QList<BookQuestion::Question>& questions, const QString& source,
                TextEncoding encoding = TextEncoding::Utf8WithBom);

// Reads the book at `bookPath` with one SELECT and replaces `csvPath` with
// its text as a whole (SafeFile), so a failure leaves the old file. Returns
// the number of questions written.
int toFile(const QString& bookPath, const TSession& session, const QString& csvPath,
           TextEncoding encoding = TextEncoding::Utf8WithBom);

}  // namespace BookExport
