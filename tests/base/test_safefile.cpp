// Whole-file replacement: old or new content, never a mix; links followed;
// sources that are not regular files refused without blocking.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../base/BaseHelpers.h"
#include "QStringPrinter.h"
#include "SafeFile.h"
#include "StoreError.h"

namespace {

class SafeFileTest : public testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }
  QStringList entries() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
  QTemporaryDir dir;
};

TEST_F(SafeFileTest, WriteReplacesTheFileKeepsItsModeAndLeavesNothingBeside) {
  const QString target = path(u"korubera.ini"_qs);
  SafeFile::write(target, "first");
  EXPECT_EQ(fileBytes(target), QByteArray("first"));
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);

  SafeFile::write(target, "second, longer");
  EXPECT_EQ(fileBytes(target), QByteArray("second, longer"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), QStringList{u"korubera.ini"_qs});
}

TEST_F(SafeFileTest, ALinkIsFollowedAndStaysALink) {
  const QString real = path(u"real.ini"_qs);
  const QString link = path(u"link.ini"_qs);
  writeBytes(real, "old");
  ASSERT_TRUE(QFile::link(real, link));
  SafeFile::write(link, "new");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(fileBytes(real), QByteArray("new"));
}

TEST_F(SafeFileTest, FailuresNameTheTargetAndLeaveItAsItWas) {
  const QString folderTarget = path(u"sub"_qs);
  QDir().mkpath(folderTarget);
  const QString missingFolder = path(u"nowhere/file.ini"_qs);
  for (const QString& target : {folderTarget, missingFolder}) {
    SCOPED_TRACE(target.toStdString());
    const CaughtError error = storeErrorOf([&] { SafeFile::write(target, "x"); });
    EXPECT_EQ(error.cause, StoreCause::Unwritable);
    EXPECT_TRUE(error.message.contains(target)) << error.message.toStdString();
  }
  EXPECT_TRUE(QFileInfo(folderTarget).isDir());
  EXPECT_TRUE(entries().isEmpty());
}

TEST_F(SafeFileTest, CopyRefusesSourcesThatAreNotRegularFilesWithoutBlocking) {
  const QString fifo = path(u"fifo.DB"_qs);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString target = path(u"new.kqb"_qs);
  writeBytes(target, "existing book");

  const struct {
    QString source;
    StoreCause cause;
  } cases[] = {{fifo, StoreCause::NotRegularFile},
               {dir.path(), StoreCause::IsFolder},
               {path(u"missing.DB"_qs), StoreCause::Missing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    const CaughtError error = storeErrorOf([&] { SafeFile::copy(c.source, target); });
    EXPECT_EQ(error.cause, c.cause);
    EXPECT_EQ(error.file, c.source);
    EXPECT_EQ(fileBytes(target), QByteArray("existing book"));
  }

  const QString source = path(u"TableDef.DB"_qs);
  writeBytes(source, QByteArray(200000, 'x'));
  SafeFile::copy(source, target);
  EXPECT_EQ(fileBytes(target), fileBytes(source));
}

}  // namespace
