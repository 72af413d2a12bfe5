// Comma- and tab-separated text as spreadsheet programs write it, and the
// encodings they save it in.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Cp932.h"
#include "CsvFile.h"
#include "DelimitedText.h"
#include "QStringPrinter.h"
#include "TextEncoding.h"

namespace {

using DelimitedText::parse;

QList<QStringList> fieldsOf(const QList<DelimitedText::Record>& records) {
  QList<QStringList> fields;
  for (const auto& record : records) fields.append(record.fields);
  return fields;
}

TEST(DelimitedText, ReadsQuotedFieldsAsRfc4180Says) {
  struct {
    const char16_t* text;
    QList<QStringList> fields;
  } cases[] = {
      {u"a,b,c", {{u"a"_qs, u"b"_qs, u"c"_qs}}},
      {u"\"a,b\",\"say \"\"hi\"\"\",", {{u"a,b"_qs, u"say \"hi\""_qs, u""_qs}}},
      {u"\"line\r\nbreak\",x\r\ny,z", {{u"line\r\nbreak"_qs, u"x"_qs}, {u"y"_qs, u"z"_qs}}},
      {u" spaced , kept ", {{u" spaced "_qs, u" kept "_qs}}},
      {u"a\n\n\r\nb\r", {{u"a"_qs}, {u"b"_qs}}},     // empty lines are no records
      {u"5\"inch,x", {{u"5\"inch"_qs, u"x"_qs}}},    // a quote inside a plain field
      {u"\"ab\"cd,x", {{u"abcd"_qs, u"x"_qs}}},      // text after a closing quote
      {u",,,", {{u""_qs, u""_qs, u""_qs, u""_qs}}},  // a row of empty fields is a row
      {u"", {}},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(fieldsOf(parse(text, u',')), c.fields) << text.toStdString();
  }
}

// A file is read in pieces: wherever a piece ends (inside quotes, between
// the CR and LF of a line break, inside a doubled quote), the records are
// those of the whole text.
TEST(DelimitedText, TextReadInPiecesGivesTheSameRecords) {
  const QString text = u"a,\"b,\r\nc\"\r\n\"say \"\"hi\"\"\",x\r\r\n\nlast,\"open"_qs;
  const QList<DelimitedText::Record> whole = parse(text, u',');
  for (qsizetype cut = 0; cut <= text.size(); ++cut) {
    for (qsizetype cut2 = cut; cut2 <= text.size(); ++cut2) {
      QList<DelimitedText::Record> pieces;
      DelimitedText::Reader reader(u',', [&](DelimitedText::Record&& r) { pieces.append(r); });
      reader.feed(QStringView(text).first(cut));
      reader.feed(QStringView(text).sliced(cut, cut2 - cut));
      reader.feed(QStringView(text).sliced(cut2));
      reader.finish();
      ASSERT_EQ(pieces.size(), whole.size()) << cut << " " << cut2;
      for (qsizetype r = 0; r < whole.size(); ++r) {
        EXPECT_EQ(pieces[r].fields, whole[r].fields) << cut << " " << cut2;
        EXPECT_EQ(pieces[r].line, whole[r].line);
        EXPECT_EQ(pieces[r].unterminatedQuote, whole[r].unterminatedQuote);
      }
    }
  }
}

// One huge field or a line of countless separators is never held whole.
TEST(DelimitedText, OverlongFieldsAndTooManyFieldsAreCutAndMarked) {
  using DelimitedText::Reader;
  const QString longField(Reader::kMaxFieldLength + 10, u'x');
  const QString manyFields = QString(u","_qs).repeated(100000) + u"z"_qs;
  const auto records = parse(
      u"q,"_qs + longField + u"\n"_qs + manyFields + u"\n\"never closed,"_qs + longField, u',');
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(records[0].fields[1].size(), Reader::kMaxFieldLength);
  EXPECT_EQ(records[0].firstCutField, 2);
  EXPECT_EQ(records[1].fields.size(), Reader::kMaxFields);
  EXPECT_EQ(records[1].firstDroppedField, 100001);
  EXPECT_EQ(records[2].fields.first().size(), Reader::kMaxFieldLength);
  EXPECT_EQ(records[2].firstCutField, 1);
  EXPECT_TRUE(records[2].unterminatedQuote);

  // The same wherever the pieces of the text end, before or past the limit.
  for (const qsizetype piece : {Reader::kMaxFieldLength / 3, Reader::kMaxFieldLength + 1}) {
    SCOPED_TRACE(piece);
    const QString text = u"q,"_qs + longField + u"\n\"quoted,"_qs + longField + u"\",x\n"_qs;
    QList<DelimitedText::Record> pieces;
    Reader reader(u',', [&](DelimitedText::Record&& r) { pieces.append(r); });
    for (qsizetype at = 0; at < text.size(); at += piece)
      reader.feed(QStringView(text).sliced(at, std::min(piece, text.size() - at)));
    reader.finish();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].fields, records[0].fields);
    EXPECT_EQ(pieces[0].firstCutField, 2);
    EXPECT_EQ(pieces[1].fields[0], (u"quoted,"_qs + longField).first(Reader::kMaxFieldLength));
    EXPECT_EQ(pieces[1].fields[1], u"x"_qs);
    EXPECT_EQ(pieces[1].firstCutField, 1);
  }
}

TEST(DelimitedText, RecordsKnowTheLineTheyStartOn) {
  const auto records = parse(u"a,b\n\"two\nlines\",c\r\n\r\nlast,d"_qs, u',');
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[2].line, 5);
}

TEST(DelimitedText, UnclosedQuoteRunsToTheEndAndIsMarked) {
  const auto records = parse(u"a,b\n\"open,c\nd,e"_qs, u',');
  ASSERT_EQ(records.size(), 2);
  EXPECT_FALSE(records[0].unterminatedQuote);
  EXPECT_TRUE(records[1].unterminatedQuote);
  EXPECT_EQ(records[1].fields, QStringList{u"open,c\nd,e"_qs});
}

TEST(DelimitedText, SeparatorIsDetectedFromTheFirstLine) {
  struct {
    const char16_t* text;
    QChar separator;
  } cases[] = {
      {u"q,c,m1,m2,e", u','},
      {u"q\tc\tm1\tm2", u'\t'},
      {u"1,000円\tc\tm1\tm2\n", u'\t'},       // commas in a tab-separated row
      {u"\"a\tb\",c,d,e\nx\ty\tz\tw", u','},  // tabs inside quotes do not count
      {u"just one field", u','},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DelimitedText::detectSeparator(QString::fromUtf16(c.text)), c.separator)
        << QString::fromUtf16(c.text).toStdString();
}

TEST(DelimitedText, FormattedRecordsReadBackTheSame) {
  const QList<QStringList> rows = {
      {u"plain"_qs, u"with,comma"_qs, u"with \"quote\""_qs, u"line\nbreak"_qs, u""_qs},
      {u" spaces "_qs, u"tab\there"_qs, u"cr\r\nlf"_qs, u"\""_qs, u"日本語"_qs},
  };
  for (const QChar separator : {QChar(u','), QChar(u'\t')}) {
    QString text;
    for (const QStringList& row : rows) text += DelimitedText::formatRecord(row, separator);
    EXPECT_EQ(fieldsOf(parse(text, separator)), rows);
  }
  EXPECT_EQ(DelimitedText::formatRecord({u"a"_qs, u"b,c"_qs}, u','), u"a,\"b,c\"\r\n"_qs);
}

// A text a spreadsheet would run as a formula goes into a CSV file as text
// (a "'" before it, quoted) and comes back from it exactly as it was, also a
// text that really starts with "'".
TEST(CsvFile, FormulasGoOutAsTextAndEveryTextComesBackExactly) {
  const struct {
    const char16_t* text;
    const char16_t* written;  // the field as the file holds it
  } cases[] = {
      {u"=cmd|' /C calc'!A0", u"\"'=cmd|' /C calc'!A0\""},
      {u"@SUM(1+1)", u"\"'@SUM(1+1)\""},
      {u"+1+1", u"\"'+1+1\""},
      {u"-2+3", u"\"'-2+3\""},
      {u"\tx", u"\"'\tx\""},
      {u"\rx", u"\"'\rx\""},
      {u"=HYPERLINK(\"http://x\",\"y\")", u"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {u"'=1", u"\"''=1\""},
      {u"''-1", u"\"'''-1\""},
      {u"'", u"\"'\""},
      {u"'quoted'", u"\"'quoted'\""},
      {u"a=b", u"a=b"},
      {u"１＋１", u"１＋１"},
      {u"", u""},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("out.csv"));
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    CsvFile::write(path, {{u"x"_qs, CsvFile::neutralised(text), u"y"_qs}}, TextEncoding::Utf8);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    EXPECT_EQ(written, u"x,"_qs + QString::fromUtf16(c.written) + u",y\r\n"_qs);
    const QList<DelimitedText::Record> records = parse(written, u',');
    ASSERT_EQ(records.size(), 1);
    ASSERT_EQ(records[0].fields.size(), 3);
    EXPECT_EQ(CsvFile::restored(records[0].fields[1]), text);
  }
}

TEST(TextEncoding, DetectedFromByteOrderMarkOrValidity) {
  struct {
    QByteArray bytes;
    TextEncoding encoding;
  } cases[] = {
      {QByteArray("\xEF\xBB\xBFq,a"), TextEncoding::Utf8WithBom},
      {QStringLiteral("問題,正解").toUtf8(), TextEncoding::Utf8},
      {QByteArray("plain ascii"), TextEncoding::Utf8},
      {cp932::encode(QStringLiteral("問題,正解")), TextEncoding::Cp932},
      {QByteArray("\xFF\xFEq\0", 4), TextEncoding::Utf16},
  };
  for (const auto& c : cases) EXPECT_EQ(TextEncodings::detect(c.bytes), c.encoding);
}

TEST(TextEncoding, DecodesEachEncodingWithoutItsMark) {
  const QString text = QStringLiteral("問題,表ソ～,ｱ");
  EXPECT_EQ(TextEncodings::decode("\xEF\xBB\xBF" + text.toUtf8(), TextEncoding::Utf8WithBom), text);
  EXPECT_EQ(TextEncodings::decode(text.toUtf8(), TextEncoding::Utf8), text);
  EXPECT_EQ(TextEncodings::decode(cp932::encode(text), TextEncoding::Cp932), text);
  QByteArray utf16("\xFF\xFE");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  EXPECT_EQ(TextEncodings::decode(utf16, TextEncoding::Utf16), text);
}

// Decoding a file piece by piece gives the text of decoding it whole,
// wherever a piece ends: inside a byte order mark, between the two bytes of
// a code page 932 character, inside a UTF-8 or UTF-16 character.
TEST(TextEncoding, DecodedInPiecesAsWhole) {
  const QString text = QStringLiteral("問題,表ソ～,ｱ\r\nabc,①");
  QByteArray utf16("\xFF\xFE");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  const struct {
    TextEncoding encoding;
    QByteArray bytes;
  } cases[] = {
      {TextEncoding::Utf8, text.toUtf8()},
      {TextEncoding::Utf8WithBom, "\xEF\xBB\xBF" + text.toUtf8()},
      {TextEncoding::Cp932, cp932::encode(text)},
      {TextEncoding::Utf16, utf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TextEncodings::displayName(c.encoding).toStdString());
    for (qsizetype cut = 1; cut < c.bytes.size(); ++cut) {
      TextEncodings::Decoder decoder(c.encoding);
      QString decoded = decoder.decode(QByteArrayView(c.bytes).first(cut));
      decoded += decoder.decode(QByteArrayView(c.bytes).sliced(cut));
      decoded += decoder.finish();
      EXPECT_EQ(decoded, text) << cut;
    }
  }
}

TEST(TextEncoding, Utf8IsToldFromCodePage932PieceByPiece) {
  const struct {
    QByteArray bytes;
    bool valid;
  } cases[] = {
      {QStringLiteral("問題 ①").toUtf8(), true},
      {cp932::encode(QStringLiteral("問題")), false},
      {QByteArray("\xC0\x80"), false},          // an overlong NUL
      {QByteArray("\xED\xA0\x80"), false},      // a surrogate
      {QByteArray("\xF4\x90\x80\x80"), false},  // past U+10FFFF
      {QByteArray("\xE5\x95"), false},          // ends inside a character
      // Runs of ASCII and whole characters are taken at once; the same
      // verdicts hold for them wherever the piece is cut.
      {QByteArray("plain text, then ") + QStringLiteral("問題 é").toUtf8(), true},
      {QByteArray("0123456789\xC1\xBF"), false},      // an overlong two-byte form
      {QByteArray("0123456789\xE0\x80\x80"), false},  // an overlong three-byte form
      {QByteArray("\xE3\x81\x41"
                  "abcdefgh"),
       false},                                      // a character cut short
      {QByteArray("abcdefgh\xED\xBF\xBF"), false},  // a surrogate
      {QByteArray("abcdefgh") + cp932::encode(QStringLiteral("問題の文です")), false},
  };
  for (const auto& c : cases) {
    for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
      TextEncodings::Utf8Check check;
      check.feed(QByteArrayView(c.bytes).first(cut));
      check.feed(QByteArrayView(c.bytes).sliced(cut));
      EXPECT_EQ(check.valid(), c.valid) << c.bytes.toHex().toStdString() << " " << cut;
    }
  }
}

TEST(TextEncoding, BytesThatAreNoCodePage932CharacterAreNeverStoredQuietly) {
  // Unassigned single bytes and a lead byte without its trail byte.
  const QString decoded = TextEncodings::decode(QByteArray("a\xa0\xfd\x81"), TextEncoding::Cp932);
  EXPECT_EQ(decoded, u"a\uFFFD\uFFFD\uFFFD"_qs);
  EXPECT_TRUE(cp932::firstUnmappable(decoded).has_value());
}

TEST(TextEncoding, WrongChoiceGivesCharactersThatShowUpAsProblems) {
  // Code page 932 bytes read as UTF-8 are not valid UTF-8.
  const QString decoded =
      TextEncodings::decode(cp932::encode(QStringLiteral("問題")), TextEncoding::Utf8);
  EXPECT_TRUE(cp932::firstUnmappable(decoded).has_value()) << decoded.toStdString();
}

}  // namespace
