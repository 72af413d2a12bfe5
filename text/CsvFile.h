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

// Replaces `path` with `records` as comma-separated text in `encoding`.
// Throws StoreError naming `path`; a failed write leaves the old file, or
// none.
void write(const QString& path, const QList<QStringList>& records, TextEncoding encoding);

}  // namespace CsvFile
