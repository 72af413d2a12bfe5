// korubera-setup's book commands, called as functions on a real data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <sstream>

#include "BookBulk.h"
#include "BookCommands.h"
#include "BookPath.h"
#include "DataFolder.h"
#include "MaintenanceWord.h"
#include "ParadoxWriter.h"
#include "Settings.h"
#include "test_table_fixture.h"

namespace {

// A data folder made as `korubera-setup init` makes it, with a word.
class BookCommandsTest : public ::testing::Test {
 protected:
  BookCommandsTest() {
    hash = MaintenanceWord::hash(u"kotoba"_qs);
    DataFolder::create(folder(), hash, {{u"見本"_qs, u"a"_qs, u"b"_qs, u"c"_qs, {}}});
    Settings(folder() + u"/korubera.ini"_qs).setWordHash(hash);
    session.AddPassword(hash);
  }

  QString folder() const { return dir.path(); }
  QString file(const QString& name) const { return dir.filePath(name); }

  void writeText(const QString& name, const QString& text) {
    writeBytes(file(name), text.toUtf8());
  }

  // Runs a command; the printed lines and whether the arguments fitted.
  struct Run {
    bool fitted = false;
    QString out;
  };
  Run run(bool (*command)(const QStringList&, std::ostream&), const QStringList& args) {
    std::ostringstream out;
    const bool fitted = command(args, out);
    return {fitted, QString::fromStdString(out.str())};
  }

  QStringList questionsOf(const QString& book) {
    QStringList questions;
    for (const BookBulk::Row& row : BookBulk::readRows(book, session))
      questions.append(row.question.question);
    return questions;
  }

  QTemporaryDir dir;
  QByteArray hash;
  TSession session;
};

TEST_F(BookCommandsTest, ImportMakesABookThenAppends) {
  writeText(u"a.csv"_qs, u"問題,正解,誤答1,誤答2\nQ1,a,b,c\nQ2,a,b,c\n"_qs);
  const Run made =
      run(BookCommands::importBook, {folder(), file(u"a.csv"_qs), file(u"new.kqb"_qs)});
  EXPECT_TRUE(made.fitted);
  EXPECT_TRUE(made.out.contains(u"2 問"_qs)) << made.out.toStdString();
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)), (QStringList{u"Q1"_qs, u"Q2"_qs}));

  writeText(u"b.csv"_qs, u"Q3,a,b,c\n"_qs);
  run(BookCommands::importBook, {folder(), file(u"b.csv"_qs), file(u"new.kqb"_qs)});
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)), (QStringList{u"Q1"_qs, u"Q2"_qs, u"Q3"_qs}));
}

TEST_F(BookCommandsTest, ProblemsAreListedAndNothingIsWrittenUnlessAsked) {
  writeText(u"a.csv"_qs, u"Q1,a,b,c\nQ2,a\nQ3,x,x,c\n"_qs);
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
  EXPECT_FALSE(QFileInfo::exists(file(u"new.kqb"_qs)));

  run(BookCommands::importBook,
      {folder(), file(u"a.csv"_qs), file(u"new.kqb"_qs), u"--good-rows-only"_qs});
  EXPECT_EQ(questionsOf(file(u"new.kqb"_qs)), (QStringList{u"Q1"_qs, u"Q3"_qs}));
}

TEST_F(BookCommandsTest, ExportWritesWhatImportReads) {
  const QString book = file(DataFiles::kSampleBook);
  for (const QString& encoding : {u"--encoding=utf-8"_qs, u"--encoding=cp932"_qs}) {
    ASSERT_TRUE(
        run(BookCommands::exportBook, {folder(), book, file(u"out.csv"_qs), encoding}).fitted);
    QFile::remove(file(u"again.kqb"_qs));
    run(BookCommands::importBook, {folder(), file(u"out.csv"_qs), file(u"again.kqb"_qs)});
    EXPECT_EQ(questionsOf(file(u"again.kqb"_qs)), QStringList{u"見本"_qs});
  }
}

TEST_F(BookCommandsTest, ArgumentsThatDoNotFitAreToldApart) {
  const QStringList wrong[] = {
      {folder(), file(u"a.csv"_qs)},
      {folder(), file(u"a.csv"_qs), file(u"b.kqb"_qs), u"--encoding=latin1"_qs},
      {folder(), file(u"a.csv"_qs), file(u"b.kqb"_qs), u"--unknown"_qs},
  };
  for (const QStringList& args : wrong) {
    EXPECT_FALSE(run(BookCommands::importBook, args).fitted) << args.join(u' ').toStdString();
    EXPECT_FALSE(run(BookCommands::exportBook, args).fitted);
  }
  EXPECT_FALSE(
      run(BookCommands::exportBook, {folder(), u"b.kqb"_qs, u"a.csv"_qs, u"--good-rows-only"_qs})
          .fitted);
  EXPECT_FALSE(run(BookCommands::importOld, {folder()}).fitted);
}

TEST_F(BookCommandsTest, FolderWithoutAWordIsRefused) {
  QFile::remove(file(u"korubera.ini"_qs));
  writeText(u"a.csv"_qs, u"Q1,a,b,c\n"_qs);
  std::ostringstream out;
  EXPECT_EQ(storeErrorOf([&] {
              BookCommands::importBook({folder(), file(u"a.csv"_qs), file(u"n.kqb"_qs)}, out);
            }).cause,
            StoreCause::NoWord);
}

TEST_F(BookCommandsTest, ImportOldReportsWhatItDid) {
  QDir(folder()).mkdir(u"old"_qs);
  ParadoxWriter::write(file(u"old/歴史.kqb"_qs), ParadoxWriter::bookColumns(),
                       {{1, u"問"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u""_qs}});
  ParadoxWriter::write(file(u"old/Kuser.DB"_qs), ParadoxWriter::userColumns(), {{1, u"田中"_qs}});
  const Run done = run(BookCommands::importOld, {folder(), file(u"old"_qs)});
  EXPECT_TRUE(done.fitted);
  EXPECT_TRUE(done.out.contains(u"問題集を変換しました: "_qs + file(u"歴史.kqb"_qs)))
      << done.out.toStdString();
  EXPECT_TRUE(done.out.contains(u"ユーザー: 1 人を追加"_qs));
  EXPECT_EQ(questionsOf(file(u"歴史.kqb"_qs)), QStringList{u"問"_qs});
}

}  // namespace
