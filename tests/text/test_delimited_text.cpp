// Comma- and tab-separated text as spreadsheet programs write it, and the
// encodings they save it in.
#include <gtest/gtest.h>

#include "Cp932.h"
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
