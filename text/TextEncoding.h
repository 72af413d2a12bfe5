#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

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

// True when `bytes` are valid UTF-8 and hold at least one character of more
// than one byte: text that was most likely written as UTF-8.
bool looksLikeUtf8(QByteArrayView bytes);

// Text of one encoding decoded piece by piece, so that a large file need not
// be held whole: the byte order mark is dropped, and a character split
// between two pieces is joined. Bytes that are no character become U+FFFD,
// as decode() makes them.
class Decoder {
 public:
  explicit Decoder(TextEncoding encoding);
  // The text of the next piece of bytes.
  QString decode(QByteArrayView bytes);
  // What a code page 932 lead byte at the very end leaves (U+FFFD), if
  // any. (An incomplete UTF-8 character there is dropped; detection has
  // taken such a file for code page 932 already.)
  QString finish();

 private:
  TextEncoding encoding_;
  QStringDecoder utf_;  // UTF-8 and UTF-16
  QByteArray pending_;  // code page 932: a lead byte whose trail byte is still to come
  bool atStart_ = true;
};

// Whether bytes handed in piece by piece make valid UTF-8, without holding
// them: the test that tells UTF-8 from code page 932 in a large file.
class Utf8Check {
 public:
  void feed(QByteArrayView bytes);
  // False once an invalid sequence was seen, or when the bytes end inside a
  // character.
  bool valid() const { return valid_ && needed_ == 0; }
  // True once an invalid sequence was seen: no later byte can mend it.
  bool failed() const { return !valid_; }

 private:
  void step(uchar byte);

  bool valid_ = true;
  int needed_ = 0;        // continuation bytes still to come
  char32_t value_ = 0;    // the character being read
  char32_t minimum_ = 0;  // its smallest value that is not overlong
};

}  // namespace TextEncodings
