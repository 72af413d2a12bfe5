#include <gtest/gtest.h>

#include "Boxes.h"
#include "MainWindowFixture.h"

// The exception box appends "." when the message's last character sorts
// after "." (so a Japanese full stop gets one too) and leaves it otherwise.
TEST(ExceptionText, AppendsFullStopAfterCharactersSortingAfterIt) {
  const struct {
    QString message;
    QString shown;
  } cases[] = {
      {QStringLiteral("書き込めません。"), QStringLiteral("書き込めません。.")},
      {QStringLiteral("書き込めません"), QStringLiteral("書き込めません.")},
      {QStringLiteral("cannot write."), QStringLiteral("cannot write.")},
      {QStringLiteral("a"), QStringLiteral("a.")},
      {QStringLiteral("path/"), QStringLiteral("path/.")},   // "/" is the next character after "."
      {QStringLiteral("error-"), QStringLiteral("error-")},  // "-" comes before "."
      {QStringLiteral("done!"), QStringLiteral("done!")},
      {QString(), QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Boxes::exceptionText(c.message), c.shown) << c.message.toStdString();
}
