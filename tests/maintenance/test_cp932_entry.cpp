// Edit boxes show the code page 932 form of a mark typed in another form.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "Cp932Limit.h"
#include "QtPrint.h"
#include "TypeText.h"

namespace {

TEST(Cp932Entry, TypedMarkIsShownInItsCodePage932Form) {
  QLineEdit box;
  Cp932Limit::attach(&box, 20);
  typeText(&box, QStringLiteral("1〜2−3—"));
  // Each typed mark is replaced by exactly one character, so the six typed characters put the
  // cursor at 6.
  EXPECT_EQ(box.text(), QStringLiteral("1～2－3―"));
  EXPECT_EQ(box.cursorPosition(), 6);
}

TEST(Cp932Entry, MappedMarkCountsTowardsTheCapacity) {
  QLineEdit box;
  Cp932Limit::attach(&box, 4);
  typeText(&box, QStringLiteral("ab〜c"));
  // a and b take one byte each and the mark two, which fills the capacity of 4 and leaves no room
  // for c.
  EXPECT_EQ(box.text(), QStringLiteral("ab～")) << "the full-width tilde takes two bytes";
}

TEST(Cp932Entry, CharacterWithoutCounterpartIsRefused) {
  QLineEdit box;
  auto* limit = Cp932Limit::attach(&box, 20);
  QString reason;
  QObject::connect(limit, &Cp932Limit::refused, [&](const QString& r) { reason = r; });
  // The first letter stays; only 한 is refused.
  typeText(&box, QStringLiteral("a한"));
  EXPECT_EQ(box.text(), QStringLiteral("a"));
  EXPECT_TRUE(reason.contains(QStringLiteral("한"))) << reason.toStdString();
}

}  // namespace
