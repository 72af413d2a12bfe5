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

// The login compares a check made with the folder's own random salt: the
// same word gives the same tables' password in two folders but a check of
// its own in each, and a check made elsewhere does not fit. A folder with no
// check yet (set up before it) compares the word's hash.
TEST(MaintenanceWord, TheLoginCheckIsSaltedPerFolder) {
  const QString word = QStringLiteral("kanrisha");
  const MaintenanceWord::Stored here = MaintenanceWord::stored(word, {});
  const MaintenanceWord::Stored there = MaintenanceWord::stored(word, {});
  EXPECT_EQ(here.hash, there.hash);
  EXPECT_NE(here.salt, there.salt);
  EXPECT_NE(here.check, there.check);
  EXPECT_TRUE(MaintenanceWord::hasCheck(here));
  EXPECT_TRUE(MaintenanceWord::matches(word, here));
  EXPECT_FALSE(MaintenanceWord::matches(QStringLiteral("Kanrisha"), here));
  // The folder's salt is kept when the word is set again.
  EXPECT_EQ(MaintenanceWord::stored(QStringLiteral("betsu"), here.salt).salt, here.salt);

  const MaintenanceWord::Stored elsewhere{here.hash, here.salt, there.check};
  EXPECT_FALSE(MaintenanceWord::matches(word, elsewhere));
  EXPECT_EQ(MaintenanceWord::recognise(word, elsewhere, {}).kind, MaintenanceWord::Typed::Name);

  const MaintenanceWord::Stored older{here.hash, {}, {}};
  EXPECT_FALSE(MaintenanceWord::hasCheck(older));
  EXPECT_TRUE(MaintenanceWord::matches(word, older));
  EXPECT_FALSE(MaintenanceWord::matches(word, MaintenanceWord::Stored{{}, here.salt, here.check}))
      << "no word configured";
}

}  // namespace
