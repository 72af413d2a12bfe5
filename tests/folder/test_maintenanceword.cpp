#include <gtest/gtest.h>

#include "MaintenanceWord.h"

namespace {

// Argon2id with interactive limits costs about 0.1 s and 64 MB per hash, so
// these tests hash as few words as they can.

TEST(MaintenanceWord, SameWordGivesTheSamePrintableHashEverywhere) {
  const QByteArray first = MaintenanceWord::hash(QStringLiteral("kanrisha"));
  EXPECT_EQ(MaintenanceWord::hash(QStringLiteral("kanrisha")), first);
  EXPECT_EQ(first.size(), 64);
  for (char c : first)
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << first.constData();
  EXPECT_FALSE(first.contains("kanrisha"));
  // Pinned: the salt and limits are part of the table format; a change would
  // lock every existing book.
  EXPECT_EQ(first, QByteArray("8ec62e97bcb5c114aa42b20133dae97c2ed2669ae1cf6ff63924bb4d94f5e903"));
}

TEST(MaintenanceWord, OnlyTheExactWordMatches) {
  const QByteArray stored = MaintenanceWord::hash(QStringLiteral("保守ワード"));
  EXPECT_TRUE(MaintenanceWord::matches(QStringLiteral("保守ワード"), stored));
  const QString nearMisses[] = {QStringLiteral("保守ワード "), QStringLiteral("保守ﾜｰﾄﾞ")};
  for (const QString& typed : nearMisses)
    EXPECT_FALSE(MaintenanceWord::matches(typed, stored)) << typed.toStdString();

  const QByteArray ascii = MaintenanceWord::hash(QStringLiteral("password"));
  EXPECT_FALSE(MaintenanceWord::matches(QStringLiteral("Password"), ascii));
}

TEST(MaintenanceWord, EmptyOrMalformedStoredHashNeverMatches) {
  EXPECT_FALSE(MaintenanceWord::matches(QString(), QByteArray()));
  EXPECT_FALSE(MaintenanceWord::matches(QStringLiteral("x"), QByteArray()));
  const QByteArray stored = MaintenanceWord::hash(QStringLiteral("x"));
  EXPECT_FALSE(MaintenanceWord::matches(QStringLiteral("x"), stored.left(63)));
  EXPECT_FALSE(MaintenanceWord::matches(QStringLiteral("x"), stored + '0'));
}

}  // namespace
