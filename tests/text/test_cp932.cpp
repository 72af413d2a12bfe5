/*
 * Pins down how text maps to code page 932 in its Windows form, which decides both what fits into
 * a field measured in bytes and what can be stored at all. The tests tie the functions together:
 * byteLength must agree with encode, cut must stay within byteLength, and requireMappable must
 * refuse with a message naming what firstUnmappable would find.
 */
#include <gtest/gtest.h>

#include "Cp932.h"
#include "QStringPrinter.h"
#include "StoreError.h"

namespace {

const QString kEmoji = QString::fromUcs4(U"😀");  // a surrogate pair in UTF-16

// Sizes are bytes, not characters: a表ｱ is 1 + 2 + 1 = 4.
TEST(Cp932, ByteLengthCountsWindowsForms) {
  struct {
    QString text;
    int bytes;
  } cases[] = {
      {u""_qs, 0},
      {u"abc"_qs, 3},
      {u"あいう"_qs, 6},
      {u"ｱｲｳ"_qs, 3},  // half-width katakana are single bytes
      {u"表ソ"_qs, 4},
      // Windows forms: full-width tilde and minus, circled digits, NEC/IBM kanji.
      {u"～－①髙"_qs, 8},
      {u"a表ｱ"_qs, 4},
      {u"\\~"_qs, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(cp932::byteLength(c.text), c.bytes) << c.text.toStdString();
}

// The second byte of 表 and ソ is 0x5C, the same value as an ASCII backslash, so code that looks at
// single bytes would take half a character for one. The last case holds a real backslash for
// contrast.
TEST(Cp932, EncodeMatchesWindowsBytesAndDecodesBack) {
  struct {
    QString text;
    QByteArray bytes;
  } cases[] = {
      {u"表"_qs, QByteArray("\x95\x5c")}, {u"ソ"_qs, QByteArray("\x83\x5c")},
      {u"～"_qs, QByteArray("\x81\x60")}, {u"－"_qs, QByteArray("\x81\x7c")},
      {u"①"_qs, QByteArray("\x87\x40")},  {u"髙"_qs, QByteArray("\xfb\xfc")},
      {u"ｱ"_qs, QByteArray("\xb1")},      {u"A\\"_qs, QByteArray("A\\")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp932::encode(c.text), c.bytes) << c.text.toStdString();
    EXPECT_EQ(cp932::decode(c.bytes), c.text);
  }
  // The NEC-selected duplicate of 纊 reads as the same character.
  EXPECT_EQ(cp932::decode(QByteArray("\xed\x40")), u"纊"_qs);
}

// Covers characters without a form too, here the emoji and the wave dash: whatever encode writes
// for them, byteLength has to count the same, or a text measured as fitting could overflow its
// field.
TEST(Cp932, EncodedSizeAlwaysEqualsByteLength) {
  const QString mixed = u"aあｱ"_qs + kEmoji + u"〜表"_qs;
  EXPECT_EQ(cp932::encode(mixed).size(), cp932::byteLength(mixed));
  EXPECT_EQ(cp932::byteLength(kEmoji), 2);
}

// With a capacity of 20, eleven two-byte characters (22 bytes) lose one. With a leading "a", nine
// of them make 19 bytes and a tenth would make 21, so one byte stays unused.
TEST(Cp932, CutKeepsWholeCharacters) {
  struct {
    QString text;
    int capacity;
    QString expected;
  } cases[] = {
      {u"abcdef"_qs, 4, u"abcd"_qs},
      {u"abc"_qs, 3, u"abc"_qs},
      {u"abc"_qs, 20, u"abc"_qs},
      {u"abc"_qs, 0, u""_qs},
      {u"あいうえおかきくけこさ"_qs, 20, u"あいうえおかきくけこ"_qs},  // exactly at the boundary
      {u"aあいうえおかきくけこ"_qs, 20, u"aあいうえおかきくけ"_qs},  // 19 bytes: no half character
      {u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆ"_qs, 20, u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ"_qs},
      {u"ｱ表ｲソ"_qs, 4, u"ｱ表ｲ"_qs},
      {u"ｱ表ｲソ"_qs, 5, u"ｱ表ｲ"_qs},
      {u"a"_qs + kEmoji + u"b"_qs, 2, u"a"_qs},  // never half a surrogate pair
      {u"a"_qs + kEmoji + u"b"_qs, 3, u"a"_qs + kEmoji},
  };
  for (const auto& c : cases) {
    const QString cut = cp932::cut(c.text, c.capacity);
    EXPECT_EQ(cut, c.expected) << c.text.toStdString() << " / " << c.capacity;
    EXPECT_LE(cp932::byteLength(cut), c.capacity);
  }
}

// The result is the first offender as a whole code point: the emoji comes back as U+1F600, not as
// its high surrogate, and 한글 gives 한. A surrogate without a partner is reported as itself.
TEST(Cp932, FindsCharactersWithoutForm) {
  struct {
    QString text;
    std::optional<char32_t> found;
  } cases[] = {
      {u"普通の文～－①髙ｱ"_qs, std::nullopt},
      {u"ab"_qs + kEmoji, U'😀'},
      {u"〜"_qs, U'〜'},  // WAVE DASH; Windows has only the full-width tilde
      {u"¥100"_qs, U'¥'},
      {u"한글"_qs, U'한'},
      {u"ok"_qs + QChar(0xD800) + u"x"_qs, char32_t(0xD800)},  // lone surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(cp932::firstUnmappable(c.text), c.found) << c.text.toStdString();
}

TEST(Cp932, RefusalNamesFileAndCharacter) {
  EXPECT_NO_THROW(cp932::requireMappable(u"日本語ｶﾅ"_qs, u"/d/a.kqb"_qs));
  try {
    cp932::requireMappable(u"顔"_qs + kEmoji, u"/d/a.kqb"_qs);
    // Reached only when nothing was thrown; FAIL() records the failure and returns from the test.
    FAIL() << "no error";
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.message().contains(u"/d/a.kqb"_qs)) << e.what();
    EXPECT_TRUE(e.message().contains(u"「"_qs + kEmoji + u"」(U+1F600)"_qs)) << e.what();
    EXPECT_TRUE(e.message().contains(u"シフトJISで表せない"_qs)) << e.what();
  }
  EXPECT_EQ(cp932::unmappableMessage(U'〜'),
            u"「〜」(U+301C) はシフトJISで表せないため使えません。"_qs);
  // A lone surrogate is no printable character, so only its code is checked.
  EXPECT_TRUE(cp932::unmappableMessage(0xD800).contains(u"U+D800"_qs));
}

}  // namespace
