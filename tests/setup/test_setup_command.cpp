#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <iostream>
#include <memory>
#include <random>

#include "../failures/Tmpfs.h"
#include "BookPath.h"
#include "FolderTable.h"
#include "MaintenanceWord.h"
#include "Program.h"
#include "QStringPrinter.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "WordChange.h"

namespace {

// Runs the real korubera-setup with the words piped into standard input, on a
// tmpfs where one can be mounted: killed runs need no syncing to disk to show
// what they leave, and the many runs stay fast.
class SetupCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    tmpfs_ = std::make_unique<Tmpfs>(dir_.filePath(u"mnt"_qs), 64 * 1024 * 1024);
    base_ = tmpfs_->mounted() ? tmpfs_->path() : dir_.path();
  }
  void TearDown() override { tmpfs_.reset(); }

  struct Result {
    int exitCode = -1;
    QString out;
    QString err;
  };

  Result run(const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(QStringLiteral(KORUBERA_SETUP), args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // Runs the command; once `started()` holds (checked every millisecond),
  // sends it `signal` (SIGKILL, or SIGINT as Ctrl-C does) after `delayMs`
  // milliseconds unless it has ended by then. Returns whether it was killed
  // and how long after `started()` it ended.
  struct Killed {
    bool killed = false;
    int endedAfterMs = 0;
  };
  Killed runKilledAfter(const QStringList& args, const QByteArray& input, int delayMs,
                        int signal = SIGKILL, const std::function<bool()>& started = {}) {
    QProcess process;
    // As in a terminal, Ctrl-C ends the command, even when the tests were
    // started where it is ignored (ignoring is inherited).
    process.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
    process.start(QStringLiteral(KORUBERA_SETUP), args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    if (started)
      while (!started() && !process.waitForFinished(1)) {
      }
    QElapsedTimer clock;
    clock.start();
    Killed result;
    if (!process.waitForFinished(delayMs)) {
      ::kill(static_cast<pid_t>(process.processId()), signal);
      EXPECT_TRUE(process.waitForFinished(10000));
      result.killed = process.exitStatus() == QProcess::CrashExit;
    }
    result.endedAfterMs = static_cast<int>(clock.elapsed());
    return result;
  }

  // How long `run` takes, in milliseconds.
  static int millisecondsOf(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return static_cast<int>(timer.elapsed());
  }

  // Seeded moments between `fromMs` and `toMs`, the same on every run.
  static QList<int> seededDelays(int count, int fromMs, int toMs, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(fromMs, std::max(fromMs + 1, toMs));
    QList<int> delays;
    for (int i = 0; i < count; ++i) delays.append(pick(random));
    return delays;
  }

  QString folder() const { return base_ + u"/bin"_qs; }
  QString file(const QString& name) const { return folder() + u'/' + name; }
  Settings settings() const { return Settings(file(u"korubera.ini"_qs)); }

  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder()).entryList(QDir::Files)) {
      QFile f(file(name));
      if (f.open(QIODevice::ReadOnly)) files[name] = f.readAll();
    }
    return files;
  }

  // `count` empty books protected with `password`, in a folder of their own.
  QStringList makeBooks(int count, const QByteArray& password) const {
    EXPECT_TRUE(QDir().mkpath(base_ + u"/books"_qs));
    QStringList books;
    for (int i = 0; i < count; ++i) {
      books.append(base_ + u"/books/%1.kqb"_qs.arg(i));
      TableFile::create(books.back(), Layouts::book(), password);
    }
    return books;
  }

  // True once the file at `path` has been written since this was called.
  static std::function<bool()> changeOf(const QString& path) {
    return [path, before = QFileInfo(path).lastModified()] {
      return QFileInfo(path).lastModified() != before;
    };
  }

  static bool opensAt(const QString& path, const QByteArray& password) {
    TSession session;
    session.AddPassword(password);
    try {
      FolderTable::atPath(session, path, FolderTable::Access::ReadOnly);
      return true;
    } catch (const StoreError&) {
      return false;
    }
  }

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
  // The same word in another folder: the same tables' password, but the
  // login's check has a salt of each folder's own.
  const MaintenanceWord::Stored firstWord = settings().storedWord();
  EXPECT_TRUE(MaintenanceWord::matches(u"kotoba-123"_qs, firstWord));
  const QString other = base_ + u"/other"_qs;
  ASSERT_EQ(run({u"init"_qs, other}, "kotoba-123\nkotoba-123\n").exitCode, 0);
  const MaintenanceWord::Stored otherWord = Settings(other + u"/korubera.ini"_qs).storedWord();
  EXPECT_EQ(otherWord.hash, firstWord.hash);
  EXPECT_NE(otherWord.salt, firstWord.salt);
  EXPECT_NE(otherWord.check, firstWord.check);
  // The login refuses near misses of the word from the start.
  EXPECT_EQ(settings().nearWordHash(), MaintenanceWord::nearHash(u"KOTOBA-123 "_qs));
  EXPECT_TRUE(opensWith(DataFiles::kSampleBook, firstHash));
  EXPECT_TRUE(init.out.contains(u"データフォルダ: "_qs + folder())) << init.out.toStdString();
  expectNothingRevealed(init, {u"kotoba-123"_qs, QString::fromLatin1(firstHash)});
  EXPECT_FALSE(snapshot().value(u"korubera.ini"_qs).contains("kotoba-123"));

  // Again: nothing to do, nothing asked, nothing touched.
  const QMap<QString, QByteArray> before = snapshot();
  const Result again = run({u"init"_qs, folder()}, QByteArray());
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(snapshot(), before);

  const Result wrong = run({u"change-word"_qs, folder()}, "Kotoba-123\nx\nx\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.err.contains(u"合言葉が違います"_qs)) << wrong.err.toStdString();
  EXPECT_EQ(snapshot(), before);

  const Result change = run({u"change-word"_qs, folder()}, "kotoba-123\natarashii\natarashii\n");
  ASSERT_EQ(change.exitCode, 0) << change.err.toStdString();
  const QByteArray newHash = settings().wordHash();
  EXPECT_NE(newHash, firstHash);
  EXPECT_EQ(settings().nearWordHash(), MaintenanceWord::nearHash(u"Atarashii"_qs));
  // The login's check follows the word, with the folder's salt kept.
  EXPECT_TRUE(MaintenanceWord::matches(u"atarashii"_qs, settings().storedWord()));
  EXPECT_EQ(settings().storedWord().salt, firstWord.salt);
  for (const QString& name : {DataFiles::kTemplate, DataFiles::kSampleBook}) {
    EXPECT_TRUE(opensWith(name, newHash)) << name.toStdString();
    EXPECT_FALSE(opensWith(name, firstHash)) << name.toStdString();
  }
  expectNothingRevealed(change, {u"kotoba-123"_qs, u"atarashii"_qs, QString::fromLatin1(firstHash),
                                 QString::fromLatin1(newHash)});
}

TEST_F(SetupCommand, RefusedWordsCreateNothing) {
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

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The book commands through the real command: a CSV becomes a new book,
// exported again it gives the same text, and a file with a bad row writes
// nothing.
TEST_F(SetupCommand, ImportAndExportBooksThroughTheCommand) {
  ASSERT_EQ(run({u"init"_qs, folder()}, "kotoba-123\nkotoba-123\n").exitCode, 0);
  const QString csv = dir_.filePath(u"in.csv"_qs);
  const QByteArray text =
      "\xEF\xBB\xBF問題,正解,誤答1,誤答2,解説\r\n"
      "\"富士山の高さは, およそ?\",3776m,3000m,4000m,\"二行の\n説明\"\r\n"
      "一〜二の次は,三,四,五,\r\n";
  writeFile(csv, text);
  const QString book = file(u"新しい問題集.kqb"_qs);
  const Result import = run({u"import-book"_qs, folder(), csv, book}, QByteArray());
  ASSERT_EQ(import.exitCode, 0) << import.err.toStdString() << import.out.toStdString();
  EXPECT_TRUE(opensWith(u"新しい問題集.kqb"_qs, settings().wordHash()));

  const QString out = dir_.filePath(u"out.csv"_qs);
  const Result exported = run({u"export-book"_qs, folder(), book, out}, QByteArray());
  ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
  const QString exportedText = QString::fromUtf8(readFile(out));
  // The wave dash is kept in the form code page 932 has.
  EXPECT_TRUE(exportedText.contains(u"一～二の次は"_qs)) << exportedText.toStdString();
  EXPECT_TRUE(exportedText.contains(u"\"富士山の高さは, およそ?\""_qs));
  // Read back, the export gives the same rows, so exporting again gives the same text.
  const QString copy = file(u"写し.kqb"_qs);
  ASSERT_EQ(run({u"import-book"_qs, folder(), out, copy}, QByteArray()).exitCode, 0);
  const QString again = dir_.filePath(u"again.csv"_qs);
  ASSERT_EQ(run({u"export-book"_qs, folder(), copy, again}, QByteArray()).exitCode, 0);
  EXPECT_EQ(readFile(again), readFile(out));

  const QString bad = dir_.filePath(u"bad.csv"_qs);
  writeFile(bad, "Q,A,B\n");
  const QMap<QString, QByteArray> before = snapshot();
  const Result refused = run({u"import-book"_qs, folder(), bad, book}, QByteArray());
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_TRUE(refused.out.contains(u"1"_qs)) << refused.out.toStdString();
  EXPECT_EQ(snapshot(), before);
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
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder()));
    settings().setWordHash(hash);
  };
  prepare();
  const int duration = millisecondsOf([&] {
    ASSERT_EQ(run({u"init"_qs, folder()}, QByteArray()).exitCode, 0);
  });

  int killed = 0;
  for (const int delay : seededDelays(40, 0, duration, 4)) {
    SCOPED_TRACE(delay);
    prepare();
    killed += runKilledAfter({u"init"_qs, folder()}, QByteArray(), delay).killed;
    for (const QString& name : tables)
      if (QFileInfo::exists(file(name)))
        EXPECT_TRUE(opensWith(name, hash)) << name.toStdString() << " is left broken";

    const Result again = run({u"init"_qs, folder()}, QByteArray());
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), complete);
    for (const QString& name : tables) EXPECT_TRUE(opensWith(name, hash)) << name.toStdString();
  }
  EXPECT_GT(killed, 0) << "every run ended before its kill";
}

// Killed (SIGKILL, or SIGINT as Ctrl-C sends) at seeded moments while it
// re-protects a couple of hundred books, change-word leaves every table on
// the old word or the new one; run again it finishes the change without
// asking for a word, and so does the program's start-up.
TEST_F(SetupCommand, KilledChangeWordIsFinishedByTheNextRunOrTheProgram) {
  const QString words[] = {u"kotoba-a"_qs, u"kotoba-b"_qs};
  const QByteArray hashes[] = {MaintenanceWord::hash(words[0]), MaintenanceWord::hash(words[1])};
  const auto input = [&](int from) {
    return (words[from] + u'\n' + words[1 - from] + u'\n' + words[1 - from] + u'\n').toUtf8();
  };
  const QByteArray firstWord = (words[0] + u'\n' + words[0] + u'\n').toUtf8();
  ASSERT_EQ(run({u"init"_qs, folder()}, firstWord).exitCode, 0);
  const QStringList complete = {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate,
                                u"korubera.ini"_qs, DataFiles::kSampleBook};
  const QStringList books = makeBooks(200, hashes[0]);
  const QStringList args = QStringList{u"change-word"_qs, folder()} + books;
  const QStringList tables =
      QStringList{file(DataFiles::kTemplate), file(DataFiles::kSampleBook)} + books;

  // The kills fall in the time the tables are changed: from the moment the
  // template (the first of them) changes on disk to the end of a whole run.
  const int changing =
      runKilledAfter(args, input(0), 60000, SIGKILL, changeOf(tables[0])).endedAfterMs;
  int current = 1;

  int leftMixed = 0;  // kills that left tables on both words
  bool programFinishedOne = false;
  const QList<int> delays = seededDelays(6, 0, changing * 11 / 10, 7);
  for (int i = 0; i < delays.size(); ++i) {
    const int from = current;
    const int to = 1 - current;
    SCOPED_TRACE(testing::Message() << "kill " << i << " after " << delays[i] << " ms");
    runKilledAfter(args, input(from), delays[i], i % 2 ? SIGINT : SIGKILL, changeOf(tables[0]));

    // One protection row per table: it opens with one hash or none.
    int onNew = 0;
    for (const QString& table : tables) {
      const bool isNew = opensAt(table, hashes[to]);
      EXPECT_TRUE(isNew || opensAt(table, hashes[from])) << table.toStdString();
      onNew += isNew;
    }
    leftMixed += onNew > 0 && onNew < tables.size();

    const bool pending = QFileInfo::exists(WordChange::recordPath(folder()));
    if (pending && !programFinishedOne) {
      programFinishedOne = true;
      ScriptedDialogs dialogs;
      Program program(withTrailingSeparator(folder()), file(u"korubera.ini"_qs), dialogs);
      EXPECT_TRUE(program.startUp());
      EXPECT_TRUE(dialogs.messageTexts().isEmpty())
          << dialogs.messageTexts().join(u'\n').toStdString();
      EXPECT_TRUE(program.formMenu.findChild<QPushButton*>(u"ButtonStart"_qs)->isEnabled());
    } else if (pending || settings().wordHash() != hashes[to]) {
      const Result again = run(args, input(from));
      ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
      EXPECT_EQ(again.err.contains(u"今の合言葉"_qs), !pending) << "asked for a word";
      expectNothingRevealed(again, {words[0], words[1], QString::fromLatin1(hashes[0]),
                                    QString::fromLatin1(hashes[1])});
    }

    EXPECT_EQ(settings().wordHash(), hashes[to]);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), complete);
    for (const QString& table : tables)
      EXPECT_TRUE(opensAt(table, hashes[to])) << table.toStdString();
    if (HasFailure()) break;
    current = to;
  }
  EXPECT_TRUE(programFinishedOne) << "no kill left a change to finish";
  std::cout << "[ figures  ] " << delays.size() << " kills within " << changing * 11 / 10
            << " ms of the first table changing; " << leftMixed << " left tables on both words\n";
}

// A change cut off, then one of its books removed: it can no longer be
// finished, so the next run puts every table back on the old word, says so,
// and a new change of the word works again.
TEST_F(SetupCommand, InterruptedChangeThatCannotBeFinishedIsUndone) {
  ASSERT_EQ(run({u"init"_qs, folder()}, "kotoba-a\nkotoba-a\n").exitCode, 0);
  const QByteArray oldHash = settings().wordHash();
  const QStringList books = makeBooks(100, oldHash);
  QStringList args = QStringList{u"change-word"_qs, folder()} + books;
  QStringList tables =
      QStringList{file(DataFiles::kTemplate), file(DataFiles::kSampleBook)} + books;
  EXPECT_TRUE(
      runKilledAfter(args, "kotoba-a\nkotoba-b\nkotoba-b\n", 0, SIGKILL, changeOf(tables[0]))
          .killed);
  ASSERT_TRUE(QFileInfo::exists(WordChange::recordPath(folder())));
  const QString removed = tables.takeLast();
  ASSERT_TRUE(QFile::remove(removed));

  const Result again = run({u"init"_qs, folder()}, QByteArray());
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(removed)) << again.err.toStdString();
  EXPECT_TRUE(again.err.contains(u"中断された合言葉の変更は取り消しました"_qs))
      << again.err.toStdString();
  EXPECT_EQ(settings().wordHash(), oldHash);
  EXPECT_FALSE(QFileInfo::exists(WordChange::recordPath(folder())));
  for (const QString& table : tables) EXPECT_TRUE(opensAt(table, oldHash)) << table.toStdString();

  args.removeLast();
  const Result change = run(args, "kotoba-a\nkotoba-b\nkotoba-b\n");
  ASSERT_EQ(change.exitCode, 0) << change.err.toStdString();
  for (const QString& table : tables)
    EXPECT_TRUE(opensAt(table, settings().wordHash())) << table.toStdString();
}

// Journals of a change of the word that the program never wrote, planted in
// the data folder by someone who can write it but does not know the word
// (and knows the journal's format). None may change the settings or a table:
// each is refused, by the set-up command and by the program's start-up, with
// a message naming the journal, and is left for the administrator to look at.
TEST_F(SetupCommand, PlantedWordChangeJournalsChangeNothing) {
  ASSERT_EQ(run({u"init"_qs, folder()}, "kotoba-a\nkotoba-a\n").exitCode, 0);
  const QByteArray real = settings().wordHash();
  // The attacker's own folder, made with a word of their choosing.
  const QString other = base_ + u"/other"_qs;
  ASSERT_EQ(run({u"init"_qs, other}, "warui\nwarui\n").exitCode, 0);
  const MaintenanceWord::Stored theirs = Settings(other + u"/korubera.ini"_qs).storedWord();
  const QStringList ours = {file(DataFiles::kTemplate), file(DataFiles::kSampleBook)};
  const QStringList others = {other + u'/' + DataFiles::kTemplate,
                              other + u'/' + DataFiles::kSampleBook};
  const auto journal = [&](const QByteArray& oldHash, const QByteArray& newHash,
                           const QStringList& tables, const QString& in) {
    const QJsonObject object{{u"id"_qs, QString(64, u'7')},
                             {u"folder"_qs, in},
                             {u"oldHash"_qs, QString::fromLatin1(oldHash)},
                             {u"newHash"_qs, QString::fromLatin1(newHash)},
                             {u"newSalt"_qs, QString::fromLatin1(theirs.salt)},
                             {u"newCheck"_qs, QString::fromLatin1(theirs.check)},
                             {u"tables"_qs, QJsonArray::fromStringList(tables)}};
    return QJsonDocument(object).toJson();
  };
  const QString elsewhere = base_ + u"/elsewhere.json"_qs;
  writeFile(elsewhere, journal(real, theirs.hash, ours, folder()));
  // The shape the journal had before it was bound to its change.
  const QByteArray unbound =
      QJsonDocument(QJsonObject{{u"oldHash"_qs, QString::fromLatin1(real)},
                                {u"newHash"_qs, QString::fromLatin1(theirs.hash)},
                                {u"tables"_qs, QJsonArray()}})
          .toJson();

  struct Case {
    const char* name;
    QByteArray text;  // the journal's content
    bool symlink;     // planted as a link to `elsewhere` instead
    QString cause;    // a part of the message
  };
  const Case cases[] = {
      {"no tables, their word", journal(real, theirs.hash, {}, folder()), false,
       u"変更された表がありません"_qs},
      {"the unbound shape, no tables, their word", unbound, false,
       u"合言葉の変更の記録ではありません"_qs},
      {"the real tables, a hash nobody can type", journal(real, "x", ours, folder()), false,
       u"新しいハッシュの形が正しくありません"_qs},
      {"the real tables, their word", journal(real, theirs.hash, ours, folder()), false,
       u"テンプレートにこの変更の印がありません"_qs},
      {"another folder's tables, their word", journal(real, theirs.hash, others, folder()), false,
       u"このフォルダのテンプレート"_qs},
      {"an old hash not configured here", journal(theirs.hash, QByteArray(64, 'a'), ours, folder()),
       false, u"合言葉のものではありません"_qs},
      {"named for another folder", journal(real, theirs.hash, ours, other), false,
       u"別のフォルダの記録です"_qs},
      {"a link to a journal elsewhere", {}, true, u"シンボリックリンクです"_qs},
      {"not JSON", "{\"oldHash\": ", false, u"合言葉の変更の記録ではありません"_qs},
  };
  const QString record = WordChange::recordPath(folder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.symlink)
      ASSERT_TRUE(QFile::link(elsewhere, record));
    else
      writeFile(record, c.text);
    const QMap<QString, QByteArray> before = snapshot();
    QMap<QString, QByteArray> othersBefore;
    for (const QString& path : others) othersBefore[path] = readFile(path);

    const Result setup = run({u"init"_qs, folder()}, QByteArray());
    EXPECT_EQ(setup.exitCode, 1);
    EXPECT_TRUE(setup.err.contains(record)) << setup.err.toStdString();
    EXPECT_TRUE(setup.err.contains(c.cause)) << setup.err.toStdString();
    expectNothingRevealed(setup, {QString::fromLatin1(real), QString::fromLatin1(theirs.hash)});

    ScriptedDialogs dialogs;
    Program program(withTrailingSeparator(folder()), file(u"korubera.ini"_qs), dialogs);
    EXPECT_TRUE(program.startUp());
    const QString shown = dialogs.messageTexts().join(u'\n');
    EXPECT_TRUE(shown.contains(record) && shown.contains(c.cause)) << shown.toStdString();

    EXPECT_EQ(settings().wordHash(), real);
    EXPECT_EQ(snapshot(), before);
    for (const QString& path : others) EXPECT_EQ(readFile(path), othersBefore[path]);
    for (const QString& table : ours) EXPECT_TRUE(opensAt(table, real)) << table.toStdString();
    EXPECT_TRUE(QFileInfo(record).isSymLink() || QFileInfo::exists(record))
        << "the journal is left for the administrator";
    QFile::remove(record);
  }
}

// The journal of a real change cut off, altered in any part, is refused like
// a planted one; put back as the change wrote it, it is finished.
TEST_F(SetupCommand, AlteredJournalOfARealChangeIsRefusedAndTheRealOneFinished) {
  ASSERT_EQ(run({u"init"_qs, folder()}, "kotoba-a\nkotoba-a\n").exitCode, 0);
  const QByteArray oldHash = settings().wordHash();
  const QStringList books = makeBooks(100, oldHash);
  const QStringList tables =
      QStringList{file(DataFiles::kTemplate), file(DataFiles::kSampleBook)} + books;
  EXPECT_TRUE(runKilledAfter(QStringList{u"change-word"_qs, folder()} + books,
                             "kotoba-a\nkotoba-b\nkotoba-b\n", 0, SIGKILL, changeOf(tables[0]))
                  .killed);
  const QString record = WordChange::recordPath(folder());
  const QByteArray written = readFile(record);
  ASSERT_FALSE(written.isEmpty());
  const QJsonObject real = QJsonDocument::fromJson(written).object();
  const QByteArray theirHash = MaintenanceWord::hash(u"warui"_qs);
  // The killed run's lock is stale, and taken over by the next run.
  QFile::remove(record + u".lock"_qs);

  struct Alteration {
    const char* name;
    std::function<void(QJsonObject&)> alter;
  };
  const Alteration alterations[] = {
      {"their hash as the new one",
       [&](QJsonObject& o) { o[u"newHash"_qs] = QString::fromLatin1(theirHash); }},
      {"another check", [&](QJsonObject& o) { o[u"newCheck"_qs] = QString(64, u'0'); }},
      {"a book added",
       [&](QJsonObject& o) {
         QJsonArray list = o[u"tables"_qs].toArray();
         list.append(base_ + u"/books/extra.kqb"_qs);
         o[u"tables"_qs] = list;
       }},
      {"another id", [&](QJsonObject& o) { o[u"id"_qs] = QString(64, u'1'); }},
  };
  for (const Alteration& a : alterations) {
    SCOPED_TRACE(a.name);
    QJsonObject altered = real;
    a.alter(altered);
    writeFile(record, QJsonDocument(altered).toJson());
    const QMap<QString, QByteArray> before = snapshot();
    const Result refused = run({u"init"_qs, folder()}, QByteArray());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(u"テンプレートにこの変更の印がありません"_qs))
        << refused.err.toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(settings().wordHash(), oldHash);
  }

  writeFile(record, written);
  const Result finished = run({u"init"_qs, folder()}, QByteArray());
  ASSERT_EQ(finished.exitCode, 0) << finished.err.toStdString();
  EXPECT_TRUE(finished.out.contains(u"中断されていた合言葉の変更を完了しました"_qs));
  const MaintenanceWord::Stored word = settings().storedWord();
  EXPECT_TRUE(MaintenanceWord::matches(u"kotoba-b"_qs, word));
  EXPECT_FALSE(QFileInfo::exists(record));
  for (const QString& table : tables) EXPECT_TRUE(opensAt(table, word.hash)) << table.toStdString();
}

}  // namespace
