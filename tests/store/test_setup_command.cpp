/*
 * Starts the real setup program as a child process, feeds it words through standard input and
 * judges it by its exit code, its output and the folder it leaves. The fixture supplies the base
 * directory and the helpers. Tests run a command and then look at the disk through snapshot(), a
 * new Settings object or opensWith(), so they see stored results only. The kill test prepares the
 * folder anew before each run, and a timed full run sets the range from which the kill moments are
 * drawn.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <random>

#include "../failures/Tmpfs.h"
#include "BookPath.h"
#include "MaintenanceWord.h"
#include "QStringPrinter.h"
#include "Settings.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"

namespace {

// Runs the real korubera-setup with the words piped into standard input, on a
// tmpfs where one can be mounted: killed runs need no syncing to disk to show
// what they leave, and the many runs stay fast.
class SetupCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The mount point lies inside dir_, so the Tmpfs must end before dir_ is removed. TearDown
    // sees to that, and so does the order in which the members are declared.
    tmpfs_ = std::make_unique<Tmpfs>(dir_.filePath(u"mnt"_qs), 64 * 1024 * 1024);
    base_ = tmpfs_->mounted() ? tmpfs_->path() : dir_.path();
  }
  void TearDown() override { tmpfs_.reset(); }

  struct Result {
    // Stays -1 for a child that crashed, which no test can mistake for the 0 or 1 that the command
    // returns itself.
    int exitCode = -1;
    QString out;
    QString err;
  };

  Result run(const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(QStringLiteral(KORUBERA_SETUP), args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Gives the child end of input after the last word. Without it, a command that asks for one
    // word more than the input holds would wait until the 60 second limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // Runs the command and kills it (SIGKILL) after `delayMs` milliseconds
  // unless it has ended by then. True when it was killed.
  bool runKilledAfter(const QStringList& args, const QByteArray& input, int delayMs) {
    QProcess process;
    process.start(QStringLiteral(KORUBERA_SETUP), args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    if (process.waitForFinished(delayMs)) return false;
    process.kill();
    // Waits until the killed child is really gone, so that it can't still be writing when the
    // caller looks at the folder.
    EXPECT_TRUE(process.waitForFinished(10000));
    return true;
  }

  // How long an uninterrupted run of the command takes, in milliseconds.
  int millisecondsOf(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<int>(timer.elapsed());
  }

  // Seeded moments spread over `durationMs`, the same on every run.
  static QList<int> seededDelays(int count, int durationMs, unsigned seed) {
    std::mt19937 random(seed);
    // Both ends are included. The upper one is at least 1, so a run measured as 0 ms still gives
    // the valid range 0 to 1.
    std::uniform_int_distribution<int> pick(0, std::max(1, durationMs));
    QList<int> delays;
    for (int i = 0; i < count; ++i) delays.append(pick(random));
    return delays;
  }

  // The fixture doesn't create this folder. Tests that start with init rely on the command to make
  // it.
  QString folder() const { return base_ + u"/bin"_qs; }
  QString file(const QString& name) const { return folder() + u'/' + name; }
  // A new object for each call, so a value changed by the child process is read from the file
  // again.
  Settings settings() const { return Settings(file(u"korubera.ini"_qs)); }

  // Maps file names to contents, so two equal snapshots mean the same files with the same bytes. A
  // folder that doesn't exist gives an empty map, as an empty folder does.
  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder()).entryList(QDir::Files)) {
      QFile f(file(name));
      if (f.open(QIODevice::ReadOnly)) files[name] = f.readAll();
    }
    return files;
  }

  // The session knows this one password and no other. Any StoreError counts as not opening, so a
  // missing file gives false too.
  bool opensWith(const QString& name, const QByteArray& password) const {
    TSession session;
    session.AddPassword(password);
    TDatabase db(session);
    db.setPath(folder());
    db.Open();
    TTable table(db);
    table.TableName = name;
    table.ReadOnly = true;
    try {
      table.Open();
      return true;
    } catch (const StoreError&) {
      return false;
    }
  }

  static void expectNothingRevealed(const Result& r, const QStringList& secrets) {
    for (const QString& secret : secrets) {
      EXPECT_FALSE(r.out.contains(secret)) << r.out.toStdString();
      EXPECT_FALSE(r.err.contains(secret)) << r.err.toStdString();
    }
  }

  QTemporaryDir dir_;
  std::unique_ptr<Tmpfs> tmpfs_;
  QString base_;
};

TEST_F(SetupCommand, InitThenChangeWord) {
  const Result init = run({u"init"_qs, folder()}, "kotoba-123\nkotoba-123\n");
  ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
  const QStringList expected = {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate,
                                u"korubera.ini"_qs, DataFiles::kSampleBook};
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name), expected);
  const QByteArray firstHash = settings().wordHash();
  EXPECT_TRUE(MaintenanceWord::matches(u"kotoba-123"_qs, firstHash));
  // The password of the tables is the stored hash, not the word the user types.
  EXPECT_TRUE(opensWith(DataFiles::kSampleBook, firstHash));
  EXPECT_TRUE(init.out.contains(u"データフォルダ: "_qs + folder())) << init.out.toStdString();
  expectNothingRevealed(init, {u"kotoba-123"_qs, QString::fromLatin1(firstHash)});
  EXPECT_FALSE(snapshot().value(u"korubera.ini"_qs).contains("kotoba-123"));

  // Again: nothing to do, nothing asked, nothing touched.
  const QMap<QString, QByteArray> before = snapshot();
  // The empty input proves that nothing is asked: a prompt would find no word and end with exit
  // code 1, as RefusedWordsCreateNothing shows.
  const Result again = run({u"init"_qs, folder()}, QByteArray());
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(snapshot(), before);

  // Only the capital K is wrong. The new word is given twice alike, so the refusal can come from
  // the old word alone.
  const Result wrong = run({u"change-word"_qs, folder()}, "Kotoba-123\nx\nx\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.err.contains(u"合言葉が違います"_qs)) << wrong.err.toStdString();
  EXPECT_EQ(snapshot(), before);

  const Result change = run({u"change-word"_qs, folder()}, "kotoba-123\natarashii\natarashii\n");
  ASSERT_EQ(change.exitCode, 0) << change.err.toStdString();
  const QByteArray newHash = settings().wordHash();
  EXPECT_NE(newHash, firstHash);
  for (const QString& name : {DataFiles::kTemplate, DataFiles::kSampleBook}) {
    EXPECT_TRUE(opensWith(name, newHash)) << name.toStdString();
    EXPECT_FALSE(opensWith(name, firstHash)) << name.toStdString();
  }
  expectNothingRevealed(change, {u"kotoba-123"_qs, u"atarashii"_qs, QString::fromLatin1(firstHash),
                                 QString::fromLatin1(newHash)});
}

TEST_F(SetupCommand, RefusedWordsCreateNothing) {
  // The space after the second word must count as a difference, so words are not trimmed before
  // they are compared. Two empty lines and no input at all have messages of their own.
  struct {
    QByteArray input;
    QString message;
  } cases[] = {
      {"kotoba\nkotoba \n", u"合言葉が一致しません。"_qs},
      {"\n\n", u"合言葉が空です。"_qs},
      {QByteArray(), u"合言葉が入力されませんでした。"_qs},
  };
  for (const auto& c : cases) {
    const Result r = run({u"init"_qs, folder()}, c.input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_TRUE(snapshot().isEmpty()) << c.input.toStdString();
  }
}

TEST_F(SetupCommand, UsageAndMissingWordAreErrors) {
  const QStringList badArgs[] = {
      {}, {u"init"_qs}, {u"frobnicate"_qs, folder()}, {u"init"_qs, folder(), u"extra"_qs}};
  for (const QStringList& args : badArgs) {
    const Result r = run(args, QByteArray());
    EXPECT_EQ(r.exitCode, 1) << args.join(u' ').toStdString();
    EXPECT_TRUE(r.err.contains(u"使い方"_qs)) << r.err.toStdString();
  }
  const Result noWord = run({u"change-word"_qs, folder()}, "a\nb\nb\n");
  EXPECT_EQ(noWord.exitCode, 1);
  EXPECT_TRUE(noWord.err.contains(u"korubera-setup init"_qs)) << noWord.err.toStdString();
}

// Killed at any moment, init leaves only tables that open; the next run
// removes what the killed one left half made and completes the folder.
TEST_F(SetupCommand, KilledInitLeavesNoBrokenTableAndTheNextRunCompletesTheFolder) {
  const QByteArray hash = MaintenanceWord::hash(u"kotoba-123"_qs);
  const QStringList tables = {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate,
                              DataFiles::kSampleBook};
  const QStringList complete = {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate,
                                u"korubera.ini"_qs, DataFiles::kSampleBook};
  // A settings file with the word already set, so that init asks nothing
  // and spends its time creating tables.
  const auto prepare = [&] {
    // The first call finds no folder yet, and removeRecursively() reports success for that.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder()));
    settings().setWordHash(hash);
  };
  prepare();
  const int duration = millisecondsOf([&] {
    ASSERT_EQ(run({u"init"_qs, folder()}, QByteArray()).exitCode, 0);
  });

  int killed = 0;
  // Forty kills, each on a folder prepared anew, so one kill can't hide or cause the result of the
  // next.
  for (const int delay : seededDelays(40, duration, 4)) {
    SCOPED_TRACE(delay);
    prepare();
    killed += runKilledAfter({u"init"_qs, folder()}, QByteArray(), delay);
    for (const QString& name : tables)
      if (QFileInfo::exists(file(name)))
        EXPECT_TRUE(opensWith(name, hash)) << name.toStdString() << " is left broken";

    const Result again = run({u"init"_qs, folder()}, QByteArray());
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Hidden files are listed as well, so a temporary file left by the killed run would break the
    // comparison even if its name starts with a dot.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), complete);
    for (const QString& name : tables) EXPECT_TRUE(opensWith(name, hash)) << name.toStdString();
  }
  // Guards the test itself: if no run was cut short, the checks above have shown nothing about
  // interruption.
  EXPECT_GT(killed, 0) << "every run ended before its kill";
}

}  // namespace
