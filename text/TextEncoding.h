#pragma once

#include <QByteArray>
#include <QString>

// The encodings of text files that questions come in and go out as: what
// spreadsheet programs and editors on Japanese systems save.
enum class TextEncoding {
  Utf8,         // UTF-8 without a byte order mark
  Utf8WithBom,  // UTF-8 starting with EF BB BF, as spreadsheet programs save "CSV UTF-8"
  Utf16,        // UTF-16 with its byte order mark ("Unicode text")
  Cp932,        // code page 932 (Shift-JIS as Windows writes it)
};

namespace TextEncodings {

// The encoding of `bytes`: a byte order mark says so; otherwise text that is
// valid UTF-8 is UTF-8, and anything else is taken as code page 932.
TextEncoding detect(const QByteArray& bytes);

// `bytes` read as `encoding`, without its byte order mark. A byte sequence
// that is not valid in the encoding becomes U+FFFD, which has no code page
// 932 form and so shows up as a problem of its row.
QString decode(const QByteArray& bytes, TextEncoding encoding);

// Japanese name for choosing and reporting ("UTF-8 (BOM 付き)").
QString displayName(TextEncoding encoding);

}  // namespace TextEncodings
