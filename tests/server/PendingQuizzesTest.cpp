// The file of quizzes whose finish is not confirmed yet.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../quiz/UserDataLocation.h"
#include "PendingQuizzes.h"
#include "StoreError.h"

namespace {

// The temporary directory starts without "sub", so this run also needs the first add() to create
// the folder. load() on the file that does not exist yet gives an empty list rather than an error.
TEST(PendingQuizzes, KeepsTokensInOrderOnceEachAndGoesWhenEmpty) {
  QTemporaryDir dir;
  PendingQuizzes pending(dir.filePath(QStringLiteral("sub/pending.json")));
  EXPECT_TRUE(pending.load().isEmpty());
  const QUuid first = QUuid::createUuid();
  const QUuid second = QUuid::createUuid();
  pending.add(first);
  pending.add(second);
  pending.add(first);
  // A second object on the same path has to read the tokens from disk, so this cannot pass on what
  // the first object remembers. Adding the first token again neither doubles it nor moves it
  // behind the second.
  EXPECT_EQ(PendingQuizzes(pending.filePath()).load(), (QList<QUuid>{first, second}));
  pending.remove(first);
  EXPECT_EQ(pending.load(), QList<QUuid>{second});
  pending.remove(second);
  EXPECT_FALSE(QFile::exists(pending.filePath()));
  pending.remove(second);  // nothing there: nothing to do
}

TEST(PendingQuizzes, AFileItCannotReadIsRefusedAndLeftAsItIs) {
  QTemporaryDir dir;
  const struct {
    const char* what;
    QByteArray bytes;
    StoreCause cause;
  } cases[] = {
      {"newer format", R"({"format": 9, "quizzes": []})", StoreCause::UnsupportedFormat},
      {"not JSON", "{", StoreCause::BadText},
      {"bad token", R"({"format": 1, "quizzes": ["x"]})", StoreCause::BadText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QString::fromLatin1(c.what));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    PendingQuizzes pending(path);
    // add() has to read the file before it writes, which is where the refusal comes from; each
    // case expects its own cause.
    try {
      pending.add(QUuid::createUuid());
      ADD_FAILURE() << "added to a file it cannot read";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.cause(), c.cause);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the raw bytes shows that the failed add() did not replace the file with a new
    // list, which would lose the tokens in it.
    EXPECT_EQ(file.readAll(), c.bytes);
  }
}

TEST(PendingQuizzes, EachConnectionHasAFileOfItsOwnInTheUsersDataLocation) {
  UserDataLocation userData;
  const QString one = PendingQuizzes::forConnection(QStringLiteral("host=a")).filePath();
  EXPECT_TRUE(one.startsWith(userData.path())) << one.toStdString();
  EXPECT_NE(one, PendingQuizzes::forConnection(QStringLiteral("host=b")).filePath());
  // The connection string must not show in the path, though two different strings still give two
  // different files.
  EXPECT_FALSE(one.contains(QStringLiteral("host=a")));
}

}  // namespace
