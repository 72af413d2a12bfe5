#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "StoreError.h"
#include "TextEncoding.h"

// Comma-separated files as spreadsheet programs read them: records quoted
// where RFC 4180 needs it (DelimitedText), lines ended by CRLF, the text in
// UTF-8 with its byte order mark or in code page 932, and the file replaced
// as a whole (SafeFile). Book exports and report exports share it.
namespace CsvFile {

// `text` in `encoding`. Throws StoreError (StoreCause::Unmappable, naming
// `source` and `action`) when a character has no code page 932 form and code
// page 932 was asked for: it would otherwise be written as "?".
QByteArray encode(const QString& text, TextEncoding encoding, const QString& source,
                  StoreAction action);

// Spreadsheet programs take a cell that starts with "=", "+", "-", "@", a tab
// or a carriage return for a formula and run it when the file is opened. A
// text field that starts so, after any number of "'", is written with one
// "'" more in front (and quoted, see DelimitedText), which makes the
// spreadsheet show it as text; restored() takes exactly that "'" away again.
// Counting the "'" already there makes the pair exact for every text: a text
// that really starts with "'=" goes out as "''=" and comes back as "'=".
// Only text goes through them: numbers a report writes stay numbers.
QString neutralised(const QString& text);
QString restored(const QString& text);

// Replaces `path` with `records` as comma-separated text in `encoding`.
// Throws StoreError naming `path`; a failed write leaves the old file, or
// none.
void write(const QString& path, const QList<QStringList>& records, TextEncoding encoding);

}  // namespace CsvFile
