// The built korubera-setup loads libpq and pxlib only for the commands that
// use them, through its modules, found only beside the executable.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ParadoxWriter.h"
#include "QStringPrinter.h"

namespace {

struct Ran {
  int exitCode = -1;
  QString out;
  QString err;     // without the loader's lines
  QString loaded;  // the loader's lines (LD_DEBUG=files)
};

// Runs `program` with the loader naming every file it maps on standard error.
Ran run(const QString& program, const QStringList& args, const QString& workingFolder = {},
        const QByteArray& input = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
  process.setProcessEnvironment(environment);
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  process.start(program, args);
  EXPECT_TRUE(process.waitForStarted());
  process.write(input);
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(60000));
  Ran result;
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  QStringList err;
  QStringList loaded;
  // The loader's lines start with the process id and a tab.
  static const QRegularExpression loaderLine(QStringLiteral("^\\s*\\d+:\\t"));
  for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split(u'\n'))
    (loaderLine.match(line).hasMatch() ? loaded : err).append(line);
  result.err = err.join(u'\n');
  result.loaded = loaded.join(u'\n');
  return result;
}

bool maps(const Ran& run, const char* library) {
  return run.loaded.contains(QStringLiteral("file=%1").arg(QLatin1String(library)));
}

class BuiltSetup : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.filePath(u"folder"_qs);
    const Ran init = run(setup_, {u"init"_qs, folder_}, {}, "word-1234\nword-1234\n");
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  }

  QTemporaryDir dir_;
  const QString setup_ = QStringLiteral(KORUBERA_SETUP);
  QString folder_;
};

TEST_F(BuiltSetup, EachCommandLoadsOnlyTheLibrariesItUses) {
  QFile csv(dir_.filePath(u"a.csv"_qs));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("問題,正解,誤答1,誤答2,解説\n問1,a,b,c,\n");
  csv.close();
  QDir(dir_.path()).mkdir(u"old"_qs);
  ParadoxWriter::write(dir_.filePath(u"old/歴史.kqb"_qs), ParadoxWriter::bookColumns(),
                       {{1, u"問"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u""_qs}});
  ParadoxWriter::write(dir_.filePath(u"old/Kuser.DB"_qs), ParadoxWriter::userColumns(),
                       {{1, u"田中"_qs}});

  struct Case {
    QStringList args;
    int exitCode;
    QString shown;  // on standard output, or on standard error when failed
    bool libpq;
    bool pxlib;
  };
  const Case cases[] = {
      {{u"--help"_qs}, 0, u"使い方:"_qs, false, false},
      {{u"import-book"_qs, folder_, csv.fileName(), dir_.filePath(u"b.kqb"_qs)},
       0,
       u"1 問を新しく作って取り込みしました"_qs,
       false,
       false},
      {{u"--version"_qs}, 0, u"  libpq "_qs, true, true},
      // The server module's own error: libpq itself could not connect.
      {{u"server-init"_qs, u"host=/nonexistent-socket-folder dbname=x connect_timeout=5"_qs},
       1,
       u"サーバーに接続できません"_qs,
       true,
       false},
      // Arguments that do not fit the module's command: the usage, as before.
      {{u"server-init"_qs, u"a"_qs, u"b"_qs}, 1, u"使い方:"_qs, true, false},
      {{u"import-old"_qs, folder_, dir_.filePath(u"old"_qs)},
       0,
       u"問題集を変換しました: "_qs + QDir(folder_).filePath(u"歴史.kqb"_qs),
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Ran done = run(setup_, c.args);
    EXPECT_EQ(done.exitCode, c.exitCode) << done.err.toStdString();
    EXPECT_TRUE((c.exitCode == 0 ? done.out : done.err).contains(c.shown))
        << done.out.toStdString() << done.err.toStdString();
    ASSERT_FALSE(done.loaded.isEmpty()) << "the loader named no files";
    EXPECT_EQ(maps(done, "libpq.so"), c.libpq);
    EXPECT_EQ(maps(done, "libpx.so"), c.pxlib);
  }
}

// A copy of the executable without its modules says which file is missing,
// and does not take a module at the same place under the current folder.
TEST_F(BuiltSetup, AMissingModuleIsNamedAndNeverTakenFromTheCurrentFolder) {
  const QString builtDir = QFileInfo(setup_).absolutePath();
  const QString relativeModule =
      QDir(builtDir).relativeFilePath(QStringLiteral(KORUBERA_SETUP_SERVER_MODULE));
  const QString copied = dir_.filePath(u"a/bin/korubera-setup"_qs);
  ASSERT_TRUE(QDir().mkpath(dir_.filePath(u"a/bin"_qs)));
  ASSERT_TRUE(QFile::copy(setup_, copied));
  ASSERT_TRUE(QFile::setPermissions(copied, QFile::permissions(setup_)));
  // The real module where a lookup from the current folder would find it.
  const QString planted = QDir::cleanPath(dir_.filePath(u"b/bin/"_qs) + relativeModule);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(planted).absolutePath()));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORUBERA_SETUP_SERVER_MODULE), planted));
  ASSERT_TRUE(QDir().mkpath(dir_.filePath(u"b/bin"_qs)));

  const QString expected = QDir::cleanPath(dir_.filePath(u"a/bin/"_qs) + relativeModule);
  const Ran done = run(copied, {u"server-init"_qs, u"host=/nonexistent dbname=x"_qs},
                       dir_.filePath(u"b/bin"_qs));
  EXPECT_EQ(done.exitCode, 1);
  EXPECT_EQ(done.err, u"korubera-setup: "_qs + expected +
                          u" を読み込めません: ファイルがありません。server-init に必要です。"
                          u"コルベラを入れ直してください\n"_qs);
  EXPECT_FALSE(maps(done, "libpq.so"));
  EXPECT_TRUE(done.out.isEmpty());
}

}  // namespace
