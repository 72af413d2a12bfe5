/*
 * Checks which characters a text may not hold and how a refusal is worded. firstForbidden looks
 * for control and direction characters and reports the first with its position; nameRefusal also
 * turns down characters that Shift JIS lacks, and gives no value for an acceptable name.
 */
#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "TextRules.h"

namespace {

using TextRules::LineBreaks;

TEST(TextRules, RefusesControlAndDirectionCharacters) {
  struct {
    QString text;
    LineBreaks lineBreaks;
    std::optional<char32_t> forbidden;
    qsizetype index;
  } cases[] = {
      {u"山田太郎"_qs, LineBreaks::Refused, std::nullopt, 0},
      {u""_qs, LineBreaks::Refused, std::nullopt, 0},
      {u"ab"_qs + QChar(u'\0') + u"c"_qs, LineBreaks::Refused, 0x0, 2},
      {u"a\nb"_qs, LineBreaks::Refused, 0x0A, 1},
      {u"a\tb"_qs, LineBreaks::Refused, 0x09, 1},
      {u"a\nb\r\nc\td"_qs, LineBreaks::Allowed, std::nullopt, 0},
      {u"a\x1b[31m"_qs, LineBreaks::Allowed, 0x1B, 1},
      {u"x\x7f"_qs, LineBreaks::Allowed, 0x7F, 1},
      {u"x\u0085"_qs, LineBreaks::Allowed, 0x85, 1},
      {u"abc\u202Etxt.exe"_qs, LineBreaks::Allowed, 0x202E, 3},
      {u"\u2066x"_qs, LineBreaks::Refused, 0x2066, 0},
      {u"\u200Fx"_qs, LineBreaks::Refused, 0x200F, 0},
      // Text that merely looks odd is text: full-width space, emoji, tilde.
      {u"\u3000～😀"_qs, LineBreaks::Refused, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto found = TextRules::firstForbidden(c.text, c.lineBreaks);
    // Must be an ASSERT: the lines below dereference both optionals. Where nothing is forbidden,
    // the index 0 in the table is not compared.
    ASSERT_EQ(found.has_value(), c.forbidden.has_value()) << c.text.toStdString();
    if (!found) continue;
    EXPECT_EQ(found->character, *c.forbidden) << c.text.toStdString();
    EXPECT_EQ(found->index, c.index) << c.text.toStdString();
  }
}

TEST(TextRules, MessageNamesTheCharacterByCode) {
  EXPECT_TRUE(TextRules::forbiddenMessage(0x202E).contains(u"U+202E"_qs));
  EXPECT_TRUE(TextRules::forbiddenMessage(0x0).contains(u"U+0000"_qs));
}

// An empty name is not refused here. The emoji is no forbidden character, so its refusal has to
// come from the Shift JIS check.
TEST(TextRules, NameRefusalTellsWhyInTheLoginsWords) {
  EXPECT_FALSE(TextRules::nameRefusal(u"山田　一郎"_qs));
  EXPECT_FALSE(TextRules::nameRefusal(QString()));
  EXPECT_TRUE(TextRules::nameRefusal(u"山田\t一郎"_qs)->contains(u"U+0009"_qs));
  EXPECT_TRUE(TextRules::nameRefusal(u"a\u202Eb"_qs)->contains(u"U+202E"_qs));
  EXPECT_TRUE(TextRules::nameRefusal(u"絵文字😀"_qs)->contains(u"シフトJIS"_qs));
}

}  // namespace
