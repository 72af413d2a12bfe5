// korubera-setup's book commands, called as functions on a real data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <sstream>

#include "BookBulk.h"
#include "BookCommands.h"
#include "BookPath.h"
#include "Cp932.h"
#include "DataFolder.h"
#include "MaintenanceWord.h"
#include "OldFolderCommands.h"
#include "ParadoxWriter.h"
#include "Settings.h"
#include "test_table_fixture.h"

namespace {

// A data folder made as `korubera-setup init` makes it, with a word.
class BookCommandsTest : public ::testing::Test {
 protected:
  // The same hash goes to three places that must agree: the tables, korubera.ini and the session.
  // The commands open the folder with the word from korubera.ini, while questionsOf reads the
  // resulting books with the session, so a different value in one of them would make the checks
  // fail for the wrong reason.
  BookCommandsTest() {
    hash = MaintenanceWord::hash(u"kotoba"_qs);
    // The sample book gets exactly one row, with the question 見本, the answer a, the wrong answers
    // b and c and no explanation. The export tests count on this and expect a single 見本 back.
    DataFolder::create(folder(), hash, {{u"見本"_qs, u"a"_qs, u"b"_qs, u"c"_qs, {}}});
    Settings(folder() + u"/korubera.ini"_qs).setWordHash(hash);
    session.AddPassword(hash);
  }

  QString folder() const { return dir.path(); }
  QString file(const QString& name) const { return dir.filePath(name); }

  // Always writes UTF-8, without a byte order mark unless the text has one. A test that needs
  // other bytes calls writeBytes itself.
  void writeText(const QString& name, const QString& text) {
    writeBytes(file(name), text.toUtf8());
  }

  // Runs a command; the printed lines and whether the arguments fitted.
  struct Run {
    // False means that the arguments did not fit the command's usage. A command that fails in its
    // work throws instead, so the two kinds of failure stay apart.
    bool fitted = false;
    QString out;
  };
  // Lets an exception of the command pass through, which fails the test. Tests that expect an
  // error therefore call the command inside storeErrorOf, with a stream of their own that can
  // still be read after the throw.
  Run run(bool (*command)(const QStringList&, std::ostream&), const QStringList& args) {
    std::ostringstream out;
    const bool fitted = command(args, out);
    return {fitted, QString::fromStdString(out.str())};
  }

  // Opens the book afresh through the fixture's session and keeps the order of the rows, so
  // comparing the result checks the order and duplicates as well as the texts.
  QStringList questionsOf(const QString& book) {
    QStringList questions;
    for (const BookBulk::Row& row : BookBulk::readRows(book, session))
      questions.append(row.question.question);
    return questions;
  }

  // Declared first and so destroyed last: the folder is deleted only after the session is gone.
  QTemporaryDir dir;
  QByteArray hash;
  TSession session;
};

TEST_F(BookCommandsTest, ImportMakesABookThenAppends) {
  // The first line holds the known column names and is skipped without --header, so three lines
  // give 2 questions.
  writeText(u"a.csv"_qs, u"問題,正解,誤答1,誤答2\nQ1,a,b,c\nQ2,a,b,c\n"_qs);
  const Run made =
      run(BookCommands::importBook, {folder(), file(u"a.csv"_qs), file(u"new.kqb"_qs)});
  EXPECT_TRUE(made.fitted);
  EXPECT_TRUE(made.out.contains(u"2 問"_qs)) << made.out.toStdString();
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)), (QStringList{u"Q1"_qs, u"Q2"_qs}));

  // No header this time, so the first line has to be kept as a question. The target already
  // exists, and Q3 must land after Q1 and Q2 instead of replacing them.
  writeText(u"b.csv"_qs, u"Q3,a,b,c\n"_qs);
  run(BookCommands::importBook, {folder(), file(u"b.csv"_qs), file(u"new.kqb"_qs)});
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)), (QStringList{u"Q1"_qs, u"Q2"_qs, u"Q3"_qs}));
}

TEST_F(BookCommandsTest, ProblemsAreListedAndNothingIsWrittenUnlessAsked) {
  // One row of each kind: Q1 is good, Q2 lacks its wrong answers, which is an error, and Q3 has x
  // both as the answer and as the first wrong answer, which is only a notice.
  writeText(u"a.csv"_qs, u"Q1,a,b,c\nQ2,a\nQ3,x,x,c\n"_qs);
  // Lives outside the lambda, because the list of problems is printed before the command throws
  // and is checked afterwards.
  std::ostringstream out;
  const CaughtError error = storeErrorOf([&] {
    BookCommands::importBook({folder(), file(u"a.csv"_qs), file(u"new.kqb"_qs)}, out);
  });
  EXPECT_EQ(error.cause, StoreCause::BadText);
  EXPECT_EQ(error.file, file(u"a.csv"_qs));
  const QString printed = QString::fromStdString(out.str());
  EXPECT_TRUE(printed.contains(u"2 行目 3 列 (誤答1) [エラー]: 誤答1がありません"_qs))
      << printed.toStdString();
  EXPECT_TRUE(printed.contains(u"3 行目 3 列 (誤答1) [注意]: 正解と誤答1が同じです"_qs));
  // The good row Q1 is held back too: one error keeps the whole file out.
  EXPECT_FALSE(QFileInfo::exists(file(u"new.kqb"_qs)));

  // Drops only rows with an error. Q2 goes, while Q3 is imported in spite of its notice.
  run(BookCommands::importBook,
      {folder(), file(u"a.csv"_qs), file(u"new.kqb"_qs), u"--good-rows-only"_qs});
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)), (QStringList{u"Q1"_qs, u"Q3"_qs}));
}

// A UTF-8 file forced to code page 932 decodes into garbage that
// --good-rows-only used to import; a file mixing the two encodings was
// imported as mojibake without a word. Both are refused unless accepted.
TEST_F(BookCommandsTest, TextThatReadsAsTheWrongEncodingIsRefusedUnlessAccepted) {
  // The first line is in code page 932 and the second in UTF-8, so no single encoding reads both
  // correctly.
  QByteArray mixed = cp932::encode(u"日本の首都は,東京,大阪,京都\n"_qs);
  mixed += u"富士山の高さは,3776m,3000m,4000m\n"_qs.toUtf8();
  writeBytes(file(u"mixed.csv"_qs), mixed);
  writeText(u"utf8.csv"_qs, u"日本の首都は,東京,大阪,京都\n富士山の高さは,3776m,3000m,4000m\n"_qs);
  // The first call leaves the encoding to the command; the second forces the wrong one. The second
  // also gives --good-rows-only, to show that skipping bad rows does not count as accepting the
  // encoding.
  const QStringList refused[] = {
      {folder(), file(u"mixed.csv"_qs), file(u"new.kqb"_qs)},
      {folder(), file(u"utf8.csv"_qs), file(u"new.kqb"_qs), u"--encoding=cp932"_qs,
       u"--good-rows-only"_qs},
  };
  for (const QStringList& args : refused) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    std::ostringstream out;
    const CaughtError error = storeErrorOf([&] { BookCommands::importBook(args, out); });
    EXPECT_EQ(error.cause, StoreCause::Refused);
    // The message has to name the option that lets the import go ahead.
    EXPECT_TRUE(error.message.contains(u"--accept-encoding-warning"_qs))
        << error.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file(u"new.kqb"_qs)));
  }
  // With the option the mixed file goes in, but the warning is still printed.
  const Run accepted =
      run(BookCommands::importBook, refused[0] + QStringList{u"--accept-encoding-warning"_qs});
  EXPECT_TRUE(accepted.out.contains(u"文字化け"_qs)) << accepted.out.toStdString();
  // Only the number of rows is compared, since one of the two lines is bound to be garbled.
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)).size(), 2);
}

TEST_F(BookCommandsTest, TheFirstRowIsTakenAsAHeaderWhenTold) {
  // These column names are not among the known ones, so without --header this line would be taken
  // as a question.
  writeText(u"a.csv"_qs, u"列1,列2,列3,列4\nQ1,a,b,c\n"_qs);
  run(BookCommands::importBook, {folder(), file(u"a.csv"_qs), file(u"h.kqb"_qs), u"--header"_qs});
  EXPECT_EQ(questionsOf(file(u"h.kqb"_qs)), QStringList{u"Q1"_qs});
  // The English column names are recognised without the option, so only Q2 is appended to the book
  // made above.
  writeText(u"b.csv"_qs, u"question,answer,wrong1,wrong2\nQ2,a,b,c\n"_qs);
  run(BookCommands::importBook, {folder(), file(u"b.csv"_qs), file(u"h.kqb"_qs)});
  EXPECT_EQ(questionsOf(file(u"h.kqb"_qs)), (QStringList{u"Q1"_qs, u"Q2"_qs}));
}

TEST_F(BookCommandsTest, ExportWritesWhatImportReads) {
  const QString book = file(DataFiles::kSampleBook);
  // The encoding is given to the export only. The import has to find it out from the bytes of
  // out.csv, which the second pass writes anew.
  for (const QString& encoding : {u"--encoding=utf-8"_qs, u"--encoding=cp932"_qs}) {
    ASSERT_TRUE(
        run(BookCommands::exportBook, {folder(), book, file(u"out.csv"_qs), encoding}).fitted);
    // Importing into an existing book appends, so without this the second pass would find 見本
    // twice.
    QFile::remove(file(u"again.kqb"_qs));
    run(BookCommands::importBook, {folder(), file(u"out.csv"_qs), file(u"again.kqb"_qs)});
    EXPECT_EQ(questionsOf(file(u"again.kqb"_qs)), QStringList{u"見本"_qs});
  }
}

// Every format goes out by the file's extension or --format and comes back
// by its extension and content; what a format cannot carry is said.
TEST_F(BookCommandsTest, OtherFormatsGoOutAndComeBack) {
  const QString book = file(DataFiles::kSampleBook);
  // One export: the file name and options to give, the format name that both commands must print,
  // and a note expected from the export, left as {} where none is looked for.
  struct Case {
    QString file;
    QStringList options;
    QString format;
    QString note;
  };
  // The extension .xml alone means Moodle XML, and --format=qti turns the same extension into a
  // QTI item. The import below gets no options, so it has to tell the two apart by their content,
  // and has to read the GIFT file's code page 932 unaided.
  const Case cases[] = {
      {u"out.xml"_qs, {}, u"Moodle XML"_qs, {}},
      {u"out.gift"_qs, {u"--encoding=cp932"_qs}, u"GIFT"_qs, {}},
      {u"out.txt"_qs,
       {u"--format=aiken"_qs},
       u"Aiken"_qs,
       u"解説は Aiken 形式では書き出せません"_qs},
      {u"out.zip"_qs, {}, u"QTI 2.1 (パッケージ)"_qs, {}},
      {u"one.xml"_qs, {u"--format=qti"_qs}, u"QTI 2.1 (問題ファイル)"_qs, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const Run exported =
        run(BookCommands::exportBook, QStringList{folder(), book, file(c.file)} + c.options);
    ASSERT_TRUE(exported.fitted);
    EXPECT_TRUE(exported.out.contains(c.format)) << exported.out.toStdString();
    EXPECT_TRUE(exported.out.contains(c.note));
    // Starts each format with a new book, as an import into the last one would add to its row.
    QFile::remove(file(u"again.kqb"_qs));
    const Run imported =
        run(BookCommands::importBook, {folder(), file(c.file), file(u"again.kqb"_qs)});
    EXPECT_TRUE(imported.out.contains(c.format + u"、1 問"_qs)) << imported.out.toStdString();
    EXPECT_EQ(questionsOf(file(u"again.kqb"_qs)), QStringList{u"見本"_qs});
  }
  // An encoding that the format does not allow counts as arguments that do not fit: the command
  // returns false and does not throw.
  EXPECT_FALSE(
      run(BookCommands::exportBook, {folder(), book, file(u"x.xml"_qs), u"--encoding=cp932"_qs})
          .fitted)
      << "XML is UTF-8";
  // The test never makes the file a, so the unknown format name has to be turned down before the
  // source is opened.
  EXPECT_FALSE(
      run(BookCommands::importBook, {folder(), file(u"a"_qs), book, u"--format=word"_qs}).fitted);
}

// A refused question of another format keeps the whole file out, as a CSV
// row with a problem does, unless --good-rows-only is given; the file
// forced to a format it is not in is an error naming it.
TEST_F(BookCommandsTest, OtherFormatsFollowTheRulesOfTheCsvImport) {
  writeText(u"q.txt"_qs, u"Q1\nA. a\nB. b\nC. c\nANSWER: A\n\nQ2\nA. a\nB. b\nANSWER: B\n"_qs);
  std::ostringstream out;
  const CaughtError error = storeErrorOf([&] {
    BookCommands::importBook({folder(), file(u"q.txt"_qs), file(u"new.kqb"_qs)}, out);
  });
  EXPECT_EQ(error.cause, StoreCause::BadText);
  EXPECT_EQ(error.file, file(u"q.txt"_qs));
  EXPECT_TRUE(error.message.contains(u"問題のある問が 1 問ある"_qs)) << error.message.toStdString();
  EXPECT_TRUE(QString::fromStdString(out.str()).contains(
      u"7 行目 [エラー]: 答えが 2 個あります (三択の問題は答えが 3 個です)"_qs))
      << out.str();
  EXPECT_FALSE(QFileInfo::exists(file(u"new.kqb"_qs)));
  // The same file again, now leaving out Q2 alone.
  run(BookCommands::importBook,
      {folder(), file(u"q.txt"_qs), file(u"new.kqb"_qs), u"--good-rows-only"_qs});
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)), QStringList{u"Q1"_qs});

  // Uses x.kqb as the target because new.kqb exists by now, and the check that nothing was written
  // needs a name not used before.
  const CaughtError wrong = storeErrorOf([&] {
    BookCommands::importBook(
        {folder(), file(u"q.txt"_qs), file(u"x.kqb"_qs), u"--format=moodle"_qs}, out);
  });
  EXPECT_EQ(wrong.cause, StoreCause::BadText);
  EXPECT_EQ(wrong.file, file(u"q.txt"_qs));
  EXPECT_FALSE(QFileInfo::exists(file(u"x.kqb"_qs)));
}

// The data folder's own files, the template and the book being exported are
// never written by export-book and import-book: not by any spelling of their
// names, not through a symbolic link to them or to their folder, and not as
// their journals. Every file of the data folder stays as it was, byte for
// byte, and the error names the target and the file it would have replaced.
TEST_F(BookCommandsTest, DataFolderFilesAndTheSourceAreNeverTargets) {
  // Holds the links, so that their paths show no relation to the data folder until they are
  // resolved.
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  // Written before the snapshot, so that its bytes are compared like those of the tables.
  writeText(u"Krecord.pending.json"_qs, u"{\"format\":2,\"results\":[]}"_qs);
  writeText(u"a.csv"_qs, u"Q1,a,b,c\n"_qs);
  const QString sample = file(DataFiles::kSampleBook);
  const auto out = [&](const char16_t* name) { return outside.filePath(QString::fromUtf16(name)); };
  // Links outside the data folder to its files, to one not made yet, to
  // another link, and to the folder itself.
  const struct {
    QString link;
    QString to;
  } links[] = {
      {out(u"users.csv"), file(u"Kuser.DB"_qs)}, {out(u"answers.csv"), file(u"Kanswer.DB"_qs)},
      {out(u"chain.csv"), out(u"users.csv")},    {out(u"book.csv"), sample},
      {out(u"型.kqb"), file(u"TableDef.DB"_qs)}, {out(u"alias"), folder()},
  };
  // QFile::link takes the path pointed to first and the name of the new link second. Kanswer.DB
  // does not exist, so answers.csv is a link that leads nowhere yet.
  for (const auto& l : links) ASSERT_TRUE(QFile::link(l.to, l.link)) << l.link.toStdString();

  enum Command { Export, Import };
  const struct {
    Command command;
    QString target;
    // The file's own spelling in the data folder, whatever the target looks like: KUSER.db gives
    // Kuser.DB, Krecord.DB-journal gives Krecord.DB, and chain.csv leads through users.csv to
    // Kuser.DB.
    QString replaced;  // named in the message
  } cases[] = {
      {Export, file(u"Krecord.DB"_qs), u"Krecord.DB"_qs},
      {Export, file(u"KUSER.db"_qs), u"Kuser.DB"_qs},
      {Export, file(u"korubera.ini"_qs), u"korubera.ini"_qs},
      {Export, file(u"TableDef.DB"_qs), u"TableDef.DB"_qs},
      {Export, file(u"Krecord.pending.json"_qs), u"Krecord.pending.json"_qs},
      {Export, file(u"Krecord.DB-journal"_qs), u"Krecord.DB"_qs},
      {Export, out(u"users.csv"), u"Kuser.DB"_qs},
      {Export, out(u"answers.csv"), u"Kanswer.DB"_qs},
      {Export, out(u"chain.csv"), u"Kuser.DB"_qs},
      {Export, out(u"alias/krecord.db"), u"Krecord.DB"_qs},
      {Export, sample, DataFiles::kSampleBook},
      {Export, out(u"book.csv"), DataFiles::kSampleBook},
      {Import, file(u"TableDef.DB"_qs), u"TableDef.DB"_qs},
      {Import, file(u"tabledef.db"_qs), u"TableDef.DB"_qs},
      {Import, out(u"型.kqb"), u"TableDef.DB"_qs},
      {Import, out(u"alias/TableDef.DB"), u"TableDef.DB"_qs},
      {Import, file(u"Krecord.DB"_qs), u"Krecord.DB"_qs},
  };
  // Every entry of the data folder and of `outside`: its bytes, or where it
  // links to.
  const auto snapshot = [&] {
    // Keyed by path, so comparing two maps finds added and removed entries as well as changed
    // ones. A link is recorded by where it points, which also shows a link that was replaced by a
    // plain file.
    QMap<QString, QByteArray> entries;
    for (const QString& where : {folder(), outside.path()})
      for (const QFileInfo& entry : QDir(where).entryInfoList(
               QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries.insert(entry.absoluteFilePath(), entry.isSymLink() ? entry.symLinkTarget().toUtf8()
                                                                   : fileBytes(entry.filePath()));
    return entries;
  };
  // Taken once, after all files and links are in place. Every case is compared with this same
  // state, so a change made by one case also shows up in those after it.
  const QMap<QString, QByteArray> before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    std::ostringstream printed;
    // Both commands get a source they can read, the sample book or a.csv, so the target is the
    // only reason left to refuse.
    const CaughtError error = storeErrorOf([&] {
      if (c.command == Export)
        BookCommands::exportBook({folder(), sample, c.target}, printed);
      else
        BookCommands::importBook({folder(), file(u"a.csv"_qs), c.target}, printed);
    });
    EXPECT_EQ(error.cause, StoreCause::Refused) << error.message.toStdString();
    // The error carries the target as it was typed, not resolved; the real file is named only in
    // the message.
    EXPECT_EQ(error.file, c.target);
    EXPECT_TRUE(error.message.contains(c.replaced)) << error.message.toStdString();
    EXPECT_EQ(snapshot(), before);
  }
  // The template opens like a book. Had one of the imports reached it, Q1 from a.csv would be
  // listed here.
  EXPECT_EQ(questionsOf(file(u"TableDef.DB"_qs)), QStringList{}) << "no rows in the template";
}

TEST_F(BookCommandsTest, ArgumentsThatDoNotFitAreToldApart) {
  // In turn: a missing target, an encoding that is not known and an option that is not known.
  // Neither file exists, so both commands have to answer from the arguments alone.
  const QStringList wrong[] = {
      {folder(), file(u"a.csv"_qs)},
      {folder(), file(u"a.csv"_qs), file(u"b.kqb"_qs), u"--encoding=latin1"_qs},
      {folder(), file(u"a.csv"_qs), file(u"b.kqb"_qs), u"--unknown"_qs},
  };
  for (const QStringList& args : wrong) {
    EXPECT_FALSE(run(BookCommands::importBook, args).fitted) << args.join(u' ').toStdString();
    EXPECT_FALSE(run(BookCommands::exportBook, args).fitted);
  }
  // This option belongs to import-book; export-book does not take it.
  EXPECT_FALSE(
      run(BookCommands::exportBook, {folder(), u"b.kqb"_qs, u"a.csv"_qs, u"--good-rows-only"_qs})
          .fitted);
  // The old folder is missing from the arguments.
  EXPECT_FALSE(run(OldFolderCommands::importOld, {folder()}).fitted);
}

TEST_F(BookCommandsTest, FolderWithoutAWordIsRefused) {
  // Takes away the word but leaves the tables. The fixture's session still holds the hash, but the
  // command does not use that session.
  QFile::remove(file(u"korubera.ini"_qs));
  // A good row, so that the missing word is the only thing that can stop the import.
  writeText(u"a.csv"_qs, u"Q1,a,b,c\n"_qs);
  std::ostringstream out;
  EXPECT_EQ(storeErrorOf([&] {
              BookCommands::importBook({folder(), file(u"a.csv"_qs), file(u"n.kqb"_qs)}, out);
            }).cause,
            StoreCause::NoWord);
}

TEST_F(BookCommandsTest, ImportOldReportsWhatItDid) {
  QDir(folder()).mkdir(u"old"_qs);
  // The old book lies in a subfolder, and its converted copy is expected under the same name
  // directly in the data folder.
  ParadoxWriter::write(file(u"old/歴史.kqb"_qs), ParadoxWriter::bookColumns(),
                       {{1, u"問"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u""_qs}});
  ParadoxWriter::write(file(u"old/Kuser.DB"_qs), ParadoxWriter::userColumns(), {{1, u"田中"_qs}});
  const Run done = run(OldFolderCommands::importOld, {folder(), file(u"old"_qs)});
  EXPECT_TRUE(done.fitted);
  EXPECT_TRUE(done.out.contains(u"問題集を変換しました: "_qs + file(u"歴史.kqb"_qs)))
      << done.out.toStdString();
  EXPECT_TRUE(done.out.contains(u"ユーザー: 1 人を追加"_qs));
  // Reads the converted book the way the other tests read theirs, so its row must have survived
  // the change of format.
  EXPECT_EQ(questionsOf(file(u"歴史.kqb"_qs)), QStringList{u"問"_qs});
}

TEST_F(BookCommandsTest, ImportOldFromAFolderWithoutOldTablesFails) {
  QDir(folder()).mkdir(u"old"_qs);
  // The folder exists and is not empty, so the error has to come from the lack of old tables.
  writeText(u"old/memo.txt"_qs, u"x"_qs);
  std::ostringstream out;
  const CaughtError error = storeErrorOf([&] {
    OldFolderCommands::importOld({folder(), file(u"old"_qs)}, out);
  });
  EXPECT_EQ(error.cause, StoreCause::Missing);
  // Names the folder that was searched, as there is no single table to blame.
  EXPECT_EQ(error.file, file(u"old"_qs));
  EXPECT_TRUE(error.message.contains(u"が見つかりません"_qs)) << error.message.toStdString();
  // Nothing may be reported as done before the command fails.
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
