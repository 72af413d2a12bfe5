/*
 * Checks how Settings reads and writes its ini file: defaults, odd values, text encoding and
 * failed writes. Tests put raw bytes in a temporary folder or call the setters, then read back
 * through the same object, a fresh Settings, or plain QSettings. A fresh object shows what really
 * reached the disk, while the same object shows that it follows the file after a write. Setters
 * report failure by throwing StoreError, and the last tests check that such a failure leaves what
 * was there intact.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include "../failures/Tmpfs.h"
#include "Cp932.h"
#include "QStringPrinter.h"
#include "Settings.h"
#include "StoreError.h"

namespace {

// Every test has its own folder, and path() only builds a name, so there is no settings file until
// a test writes one.
class SettingsFile : public testing::Test {
 protected:
  QString path(const QString& name = u"korubera.ini"_qs) const { return dir_.filePath(name); }
  QString exeFolder() const { return dir_.path() + u'/'; }

  // Opening with WriteOnly truncates, so each call replaces the whole file. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  void writeBytes(const QByteArray& bytes) const {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A file that cannot be opened reads as empty bytes, the same as an empty file.
  QByteArray readBytes() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
};

TEST_F(SettingsFile, MissingFileOrKeyGivesDefaults) {
  const QString defaultBook = exeFolder() + u"サンプル問題集.kqb"_qs;
  Settings settings(path());
  EXPECT_EQ(settings.bookPath(exeFolder()), defaultBook);
  EXPECT_TRUE(settings.wordHash().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path())) << "reading must not create the file";

  // The right key in the wrong group and a wrong key in the right group must both leave the book
  // path unset.
  writeBytes("[Other]\nPath=/elsewhere.kqb\n[Book]\nSomething=1\n");
  EXPECT_EQ(settings.bookPath(exeFolder()), defaultBook);
  EXPECT_EQ(settings.bookPath(dir_.path()), defaultBook) << "folder without trailing separator";
}

// A key that is present but empty differs from a missing one: the book path reads as empty instead
// of falling back to the sample book. Setting an empty path must keep that difference in the file.
TEST_F(SettingsFile, KeyWithEmptyValueReadsAsEmpty) {
  writeBytes("[Book]\nPath=\n[Admin]\nWordHash=\n");
  Settings settings(path());
  EXPECT_EQ(settings.bookPath(exeFolder()), QString());
  EXPECT_TRUE(settings.wordHash().isEmpty());

  settings.setBookPath(QString());
  EXPECT_EQ(Settings(path()).bookPath(exeFolder()), QString());
}

// Blanks around the number are dropped and 0 is a valid limit. Negative, fractional, empty or
// non-numeric text gives the default 20, while a number that is too large is cut to the maximum,
// so 5000 reads as 1000 and not 20.
TEST_F(SettingsFile, DailyReviewLimitIsAWholeNumberOrItsDefault) {
  const struct {
    const char* file;
    int limit;
  } cases[] = {
      {"", 20},
      {"[Quiz]\nDailyReview=5\n", 5},
      {"[Quiz]\nDailyReview= 7 \n", 7},
      {"[Quiz]\nDailyReview=0\n", 0},
      {"[Quiz]\nDailyReview=-3\n", 20},
      {"[Quiz]\nDailyReview=many\n", 20},
      {"[Quiz]\nDailyReview=2.5\n", 20},
      {"[Quiz]\nDailyReview=\n", 20},
      {"[Quiz]\nDailyReview=5000\n", 1000},
  };
  for (const auto& c : cases) {
    // Adds the case's file text to a failure message, since the loop runs them all through the
    // same line.
    SCOPED_TRACE(c.file);
    writeBytes(c.file);
    EXPECT_EQ(Settings(path()).dailyReviewLimit(), c.limit);
  }
  Settings settings(path());
  settings.setDailyReviewLimit(3);
  EXPECT_EQ(Settings(path()).dailyReviewLimit(), 3);
  EXPECT_TRUE(Settings(path()).reviewMistakes()) << "the other [Quiz] key kept";
}

TEST_F(SettingsFile, PathsRoundTrip) {
  // Each path holds something ini syntax treats specially: commas, semicolons, equals signs,
  // quotes, backslashes, or outer blanks that are normally trimmed. "@ByteArray(" is the prefix
  // QSettings uses for its own encoded values, so an ordinary path starting with it must not be
  // decoded.
  const QString paths[] = {
      u"/home/ユーザー/問題集/サンプル問題集.kqb"_qs,
      u"/home/u/a, b;c=d/x.kqb"_qs,
      u"/home/u/my books/q.kqb"_qs,
      u"  /leading and trailing blanks/q.kqb  "_qs,
      u"C:\\予定表\\ソフト.kqb"_qs,
      u"@ByteArray(not really).kqb"_qs,
      u"/quote\"d/#hash;semi.kqb"_qs,
  };
  Settings settings(path());
  for (const QString& p : paths) {
    settings.setBookPath(p);
    EXPECT_EQ(Settings(path()).bookPath(exeFolder()), p);
  }
}

// QSettings reads an unquoted comma as a list separator and drops blanks around the items. The
// value must come back as one string, including the two blanks after "c".
TEST_F(SettingsFile, HandWrittenCommaIsTakenAsItStands) {
  writeBytes("[Book]\nPath=/home/u/a, b,c  ,d.kqb\n");
  Settings settings(path());
  EXPECT_EQ(settings.bookPath(exeFolder()), u"/home/u/a, b,c  ,d.kqb"_qs);

  // Writing another key keeps the value exactly.
  settings.setWordHash("00ff");
  EXPECT_EQ(settings.bookPath(exeFolder()), u"/home/u/a, b,c  ,d.kqb"_qs);
  EXPECT_EQ(settings.wordHash(), QByteArray("00ff"));
}

// The hash is written before and after the path, so each setter has to carry over the other's
// value, and the second hash must replace the first.
TEST_F(SettingsFile, EachKeyKeepsTheOther) {
  Settings settings(path());
  settings.setWordHash("a1b2");
  settings.setBookPath(u"/b/q.kqb"_qs);
  settings.setWordHash("c3d4");
  EXPECT_EQ(settings.bookPath(exeFolder()), u"/b/q.kqb"_qs);
  EXPECT_EQ(settings.wordHash(), QByteArray("c3d4"));

  // Read without the Settings class, to fix the group and key names and show that the values are
  // stored in ordinary ini form.
  const QSettings plain(path(), QSettings::IniFormat);
  EXPECT_EQ(plain.value(u"Book/Path"_qs).toString(), u"/b/q.kqb"_qs);
  EXPECT_EQ(plain.value(u"Admin/WordHash"_qs).toString(), u"c3d4"_qs);
}

TEST_F(SettingsFile, OlderCodePage932FileIsReadAndRewrittenAsUtf8) {
  // Written by the Windows profile functions: no escapes, CR LF line ends.
  const QString book = u"/home/u/予定表/ソフト問題集.kqb"_qs;
  // In code page 932 the second byte of 表 and of ソ is 0x5C, the backslash. The bytes must be
  // decoded before backslashes are looked at, or these characters break; the real backslashes and
  // the comma must survive as well.
  const QString note = u"C:\\表\\ソ, 機能"_qs;
  writeBytes(
      cp932::encode(u"[Book]\r\nPath="_qs + book + u"\r\n[Other]\r\nNote="_qs + note + u"\r\n"_qs));
  // Decoding replaces invalid UTF-8 with U+FFFD, so bytes that do not survive the round trip are
  // not UTF-8. The same test is used the other way round after the rewrite.
  ASSERT_NE(QString::fromUtf8(readBytes()).toUtf8(), readBytes()) << "fixture must not be UTF-8";

  Settings settings(path());
  EXPECT_EQ(settings.bookPath(exeFolder()), book);

  // Writing one unrelated key converts the whole file, so the book path has to be carried over in
  // the new encoding.
  settings.setWordHash("beef");
  const QByteArray rewritten = readBytes();
  EXPECT_EQ(QString::fromUtf8(rewritten).toUtf8(), rewritten) << "now UTF-8";
  EXPECT_TRUE(rewritten.contains(book.toUtf8()));
  EXPECT_EQ(settings.bookPath(exeFolder()), book);
  EXPECT_EQ(settings.wordHash(), QByteArray("beef"));
  // Settings has no use for this key, yet a rewrite must keep it and escape it so that QSettings
  // reads the same text.
  EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value(u"Other/Note"_qs).toString(), note);
}

TEST_F(SettingsFile, FailedWriteNamesTheFile) {
  // Root ignores permission bits, so the failures are made by the file system
  // layout: a parent that is a regular file, and a folder standing as the file.
  QFile plainFile(path(u"plain"_qs));
  ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
  plainFile.close();
  ASSERT_TRUE(QDir(dir_.path()).mkdir(u"folder.ini"_qs));

  const QString targets[] = {path(u"plain/korubera.ini"_qs), path(u"folder.ini"_qs)};
  for (const QString& target : targets) {
    Settings settings(target);
    try {
      settings.setBookPath(u"/b/q.kqb"_qs);
      ADD_FAILURE() << "no error for " << target.toStdString();
    } catch (const StoreError& e) {
      EXPECT_EQ(e.message(), QFileInfo(target).absoluteFilePath() + u" に書き込めません"_qs);
    }
    EXPECT_THROW(settings.setWordHash("00"), StoreError);
  }
  // Neither obstacle may be replaced or written to by the failed attempts.
  EXPECT_TRUE(QFileInfo(path(u"folder.ini"_qs)).isDir());
  EXPECT_EQ(QFileInfo(path(u"plain"_qs)).size(), 0);
}

// A full disk: the file is replaced whole or not at all, so a write that
// finds no room leaves it byte for byte (the maintenance word's hash too),
// says so, and leaves no temporary file beside it.
TEST_F(SettingsFile, WriteOnAFullDiskKeepsTheFileAndFails) {
  Tmpfs tmpfs(path(u"mnt"_qs), 256 * 1024);
  // Mounting needs rights the test run may lack; the test is then skipped, not failed.
  if (!tmpfs.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.error().toStdString() << ")";
  const QString target = QDir(tmpfs.path()).filePath(u"korubera.ini"_qs);
  Settings settings(target);
  settings.setWordHash("a1b2");
  settings.setBookPath(u"/b/q.kqb"_qs);
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  ASSERT_TRUE(tmpfs.fill());
  // Listed after filling, so that whatever fill() put there is not mistaken for a leftover of a
  // failed write.
  const QStringList entriesBefore = QDir(tmpfs.path()).entryList(QDir::Files | QDir::Hidden);

  // The path is 8199 characters, more than two 4 KiB pages, so it cannot fit in the room the small
  // file already takes.
  const QString longPath = u"/b/"_qs + QString(8192, u'x') + u".kqb"_qs;
  // The second write swaps a hash for one of equal length. It would fit in place, but must fail
  // too, because the replacement file needs room of its own.
  for (const auto& write : {std::function<void()>([&] { settings.setBookPath(longPath); }),
                            std::function<void()>([&] { settings.setWordHash("c3d4"); })}) {
    try {
      write();
      ADD_FAILURE() << "written on a full disk";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.cause(), StoreCause::Unwritable);
      EXPECT_EQ(e.file(), target);
      EXPECT_EQ(e.message(), target + u" に書き込めません"_qs);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    EXPECT_EQ(QDir(tmpfs.path()).entryList(QDir::Files | QDir::Hidden), entriesBefore);
  }
  // The object that failed to write must still report the old values, not the ones it could not
  // store.
  EXPECT_EQ(settings.wordHash(), QByteArray("a1b2"));
  EXPECT_EQ(settings.bookPath(exeFolder()), u"/b/q.kqb"_qs);

  // Once there is room again the same object must be able to write, so a failure leaves nothing
  // behind that blocks later calls.
  ASSERT_TRUE(tmpfs.unfill());
  settings.setBookPath(longPath);
  EXPECT_EQ(settings.bookPath(exeFolder()), longPath);
  EXPECT_EQ(settings.wordHash(), QByteArray("a1b2"));
}

}  // namespace
