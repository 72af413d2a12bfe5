// Questions from comma- and tab-separated files: the preview of every row,
// the quality checks, the import into a new or an existing book, and the
// export that reads back to the same rows.
#include <gtest/gtest.h>

#include <QDir>

#include "BookBulk.h"
#include "BookExport.h"
#include "BookImport.h"
#include "BookQuality.h"
#include "Cp932.h"
#include "QuestionImport.h"
#include "test_table_fixture.h"

namespace {

using BookQuestion::Question;
using QuestionImport::Level;

QByteArray utf8(const QString& text) { return text.toUtf8(); }

// The issues of a preview as "line:column:level:message" for compact checks.
QStringList issueLines(const QuestionImport::Preview& preview) {
  QStringList lines;
  for (const QuestionImport::Issue& issue : preview.issues())
    lines.append(QStringLiteral("%1:%2:%3:%4")
                     .arg(issue.line)
                     .arg(issue.column)
                     .arg(issue.level == Level::Problem ? u"P"_qs : u"W"_qs)
                     .arg(issue.message));
  return lines;
}

TEST(ImportPreview, HeaderIsRecognisedInEnglishOrJapanese) {
  const QString row = u"\n問,正,誤,誤り\n"_qs;
  for (const QString& header :
       {u"Question,Correct,Mistake1,Mistake2,CorrectAnswer"_qs,
        u"question,correct,wrong1,wrong2"_qs, u"問題,正解,誤答1,誤答2,解説"_qs,
        u" 問題 ,正解,誤答１,誤答２"_qs}) {
    const auto preview = QuestionImport::preview(utf8(header + row));
    EXPECT_TRUE(preview.hasHeader) << header.toStdString();
    EXPECT_EQ(preview.rows.size(), 1);
  }
  const auto noHeader = QuestionImport::preview(utf8(u"問題とは,正解,誤答1,誤答2"_qs + row));
  EXPECT_FALSE(noHeader.hasHeader);
  EXPECT_EQ(noHeader.rows.size(), 2);
}

TEST(ImportPreview, EveryProblemHasItsLineAndColumn) {
  const QString overlong = QString(101, u'あ');  // 202 bytes for a column of 200
  const QString text =
      u"問題,正解,誤答1,誤答2,解説\n"_qs  // line 1: header
      u"良い問題,A,B,C,説明\n"_qs         // 2: good
      u"足りない,A\n"_qs                  // 3: two fields missing
      + overlong +
      u",A,B,C\n"_qs             // 4: over capacity
      u"한국어,A,B,C\n"_qs       // 5: no code page 932 form
      u"良い問題,X,Y,Z\n"_qs     // 6: same as line 2
      u"余分,A,B,C,D,E\n"_qs     // 7: a sixth field
      u"\"閉じない,A,B,C\n"_qs;  // 8: open quote to the end
  const auto preview = QuestionImport::preview(utf8(text));
  const QString kept = QString(100, u'あ');
  EXPECT_EQ(issueLines(preview),
            (QStringList{
                u"3:3:P:誤答1がありません"_qs,
                u"3:4:P:誤答2がありません"_qs,
                u"4:1:P:200バイトまでのところ 202 バイトあります。入るのは「"_qs + kept +
                    u"」までです"_qs,
                u"5:1:P:「한」(U+D55C) はシフトJISで表せないため使えません。"_qs,
                u"6:1:P:同じ問題が 2 行目にあります"_qs,
                u"7:6:P:列が多すぎます (6 列目は取り込めません)"_qs,
                u"8:0:P:引用符 (\") が閉じられていません"_qs,
                u"8:2:P:正解がありません"_qs,
                u"8:3:P:誤答1がありません"_qs,
                u"8:4:P:誤答2がありません"_qs,
            }));
  EXPECT_EQ(preview.goodRowCount(), 1);
  EXPECT_EQ(preview.problemRowCount(), 6);
  EXPECT_EQ(preview.goodRows(),
            (QList<Question>{{u"良い問題"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"説明"_qs}}));
}

TEST(ImportPreview, TrailingEmptyCellsAndMissingExplanationAreFine) {
  const auto preview = QuestionImport::preview(utf8(u"q1,a,b,c\nq2,a,b,c,e,,,\n"_qs));
  EXPECT_TRUE(preview.issues().isEmpty()) << issueLines(preview).join(u'\n').toStdString();
  EXPECT_EQ(preview.goodRowCount(), 2);
}

TEST(ImportPreview, DuplicatesOfTheBookAppendedToAreProblems) {
  const auto preview =
      QuestionImport::preview(utf8(u"ｱｲｳ ,a,b,c\nnew,a,b,c\n"_qs), std::nullopt, {u"アイウ"_qs});
  EXPECT_EQ(issueLines(preview), QStringList{u"1:1:P:同じ問題が問題集にあります"_qs});
}

TEST(ImportPreview, MarksAreMappedBeforeTheCapacityIsMeasured) {
  // Nine full-width characters and a wave dash: 20 bytes once mapped.
  const QString answer = QString(9, u'あ') + u"〜"_qs;
  const auto preview = QuestionImport::preview(utf8(u"q,"_qs + answer + u",b,c"_qs));
  EXPECT_TRUE(preview.issues().isEmpty()) << issueLines(preview).join(u'\n').toStdString();
  EXPECT_EQ(preview.rows[0].question.correct, QString(9, u'あ') + u"～"_qs);
}

TEST(ImportPreview, QualityWarningsLetTheRowThrough) {
  const auto preview = QuestionImport::preview(utf8(u"q, ,b,c\nr,Ａ,A ,c\n,a,b,c\n"_qs));
  EXPECT_EQ(issueLines(preview), (QStringList{
                                     u"1:2:W:正解が空白だけです"_qs,
                                     u"2:3:W:正解と誤答1が同じです"_qs,
                                     u"3:1:W:問題が空です"_qs,
                                 }));
  EXPECT_EQ(preview.goodRowCount(), 3);
}

TEST(ImportPreview, EncodingIsDetectedOrChosen) {
  const QString text = u"表示,ソース,～,①\n"_qs;
  const auto detected = QuestionImport::preview(cp932::encode(text));
  EXPECT_EQ(detected.encoding, TextEncoding::Cp932);
  EXPECT_TRUE(detected.encodingDetected);
  EXPECT_EQ(detected.rows[0].question.question, u"表示"_qs);

  const auto chosen = QuestionImport::preview(cp932::encode(text), TextEncoding::Utf8);
  EXPECT_FALSE(chosen.encodingDetected);
  EXPECT_EQ(chosen.goodRowCount(), 0) << "mis-read text is refused, never stored";
}

TEST(BookQualityCheck, WholeBookNamesTheEarlierRow) {
  const QList<Question> book = {
      {u"同じ"_qs, u"a"_qs, u"b"_qs, u"c"_qs, {}},
      {u"違う"_qs, u"a"_qs, u"a"_qs, u"a"_qs, u"　"_qs},
      {u"同じ "_qs, u"x"_qs, u""_qs, u"z"_qs, {}},
  };
  QStringList seen;
  for (const BookQuality::Warning& w : BookQuality::checkBook(book))
    seen.append(QStringLiteral("%1:%2:%3").arg(w.row).arg(w.column).arg(w.message));
  EXPECT_EQ(seen, (QStringList{
                      u"1:4:解説が空白だけです"_qs,
                      u"1:2:正解と誤答1が同じです"_qs,
                      u"1:3:正解と誤答2が同じです"_qs,
                      u"1:3:誤答1と誤答2が同じです"_qs,
                      u"2:2:誤答1が空です"_qs,
                      u"2:0:同じ問題が 1 行目にもあります"_qs,
                  }));
}

// A data folder with a protected template and a protected book "old.kqb"
// holding two questions.
class BookFiles : public StoreFolder {
 protected:
  BookFiles() {
    createTable(u"TableDef.DB"_qs, Layouts::book());
    createBook(u"old.kqb"_qs, 2);
  }

  QList<Question> questionsOf(const QString& fileName) {
    QList<Question> questions;
    for (const BookBulk::Row& row : BookBulk::readRows(path(fileName), session))
      questions.append(row.question);
    return questions;
  }

  const QList<Question> kRows = {
      {u"一つ目, \"引用\""_qs, u"正〜解"_qs, u"誤1"_qs, u"誤2"_qs, u"改行\r\n入り"_qs},
      {u"二つ目"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u""_qs},
  };
};

TEST_F(BookFiles, NewBookIsMadeFromTheTemplateAndFilled) {
  ASSERT_TRUE(BookImport::run(kRows, BookImport::Target::NewBook, path(u"new.kqb"_qs), dir.path(),
                              session));
  QList<Question> expected = kRows;
  expected[0].correct = u"正～解"_qs;
  EXPECT_EQ(questionsOf(u"new.kqb"_qs), expected);
  TSession stranger;
  EXPECT_EQ(storeErrorOf([&] { BookBulk::readRows(path(u"new.kqb"_qs), stranger); }).cause,
            StoreCause::NoPassword)
      << "the new book is protected like the template";
}

TEST_F(BookFiles, AppendingKeepsTheRowsThereAndNumbersOn) {
  ASSERT_TRUE(
      BookImport::run(kRows, BookImport::Target::Append, path(u"old.kqb"_qs), dir.path(), session));
  const QList<BookBulk::Row> rows = BookBulk::readRows(path(u"old.kqb"_qs), session);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].question.question, u"Q1"_qs);
  EXPECT_EQ(rows[2].id, 3);
  EXPECT_EQ(rows[3].question.question, u"二つ目"_qs);
}

TEST_F(BookFiles, CancellingOrFailingLeavesNothingWritten) {
  const QByteArray before = fileBytes(path(u"old.kqb"_qs));
  QList<Question> many;
  for (int i = 0; i < 2500; ++i) many.append({QString::number(i), u"a"_qs, u"b"_qs, u"c"_qs, {}});
  QList<qint64> told;
  const auto cancelAtSecond = [&](qint64 done, qint64) {
    told.append(done);
    return told.size() < 2;
  };
  EXPECT_FALSE(BookImport::run(many, BookImport::Target::Append, path(u"old.kqb"_qs), dir.path(),
                               session, cancelAtSecond));
  EXPECT_EQ(told, (QList<qint64>{0, 1000}));
  EXPECT_EQ(fileBytes(path(u"old.kqb"_qs)), before);

  told.clear();
  EXPECT_FALSE(BookImport::run(many, BookImport::Target::NewBook, path(u"new.kqb"_qs), dir.path(),
                               session, cancelAtSecond));
  EXPECT_FALSE(QFileInfo::exists(path(u"new.kqb"_qs)));

  many.append({u"한"_qs, u"a"_qs, u"b"_qs, u"c"_qs, {}});
  EXPECT_EQ(storeErrorOf([&] {
              BookImport::run(many, BookImport::Target::NewBook, path(u"new.kqb"_qs), dir.path(),
                              session);
            }).cause,
            StoreCause::Unmappable);
  EXPECT_FALSE(QFileInfo::exists(path(u"new.kqb"_qs)));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
      << "only the template and the old book";
}

TEST_F(BookFiles, NewBookNeverReplacesAFile) {
  const QByteArray before = fileBytes(path(u"old.kqb"_qs));
  const CaughtError error = storeErrorOf([&] {
    BookImport::run(kRows, BookImport::Target::NewBook, path(u"old.kqb"_qs), dir.path(), session);
  });
  EXPECT_EQ(error.cause, StoreCause::Exists);
  EXPECT_EQ(error.file, path(u"old.kqb"_qs));
  EXPECT_EQ(fileBytes(path(u"old.kqb"_qs)), before);
}

TEST_F(BookFiles, OnlyABookIsWrittenTo) {
  createTable(u"Kuser.DB"_qs, Layouts::user());
  const CaughtError error = storeErrorOf([&] {
    BookImport::run(kRows, BookImport::Target::Append, path(u"Kuser.DB"_qs), dir.path(), session);
  });
  EXPECT_EQ(error.cause, StoreCause::ColumnMismatch);
  EXPECT_EQ(error.file, path(u"Kuser.DB"_qs));
}

TEST_F(BookFiles, ExportReadsBackToTheSameRows) {
  ASSERT_TRUE(
      BookImport::run(kRows, BookImport::Target::Append, path(u"old.kqb"_qs), dir.path(), session));
  const QList<Question> original = questionsOf(u"old.kqb"_qs);
  for (const TextEncoding encoding : {TextEncoding::Utf8WithBom, TextEncoding::Cp932}) {
    SCOPED_TRACE(TextEncodings::displayName(encoding).toStdString());
    const QString csv = path(u"out.csv"_qs);
    EXPECT_EQ(BookExport::toFile(path(u"old.kqb"_qs), session, csv, encoding), 4);
    const auto preview = QuestionImport::preview(QuestionImport::readFile(csv));
    EXPECT_EQ(preview.encoding, encoding);
    EXPECT_TRUE(preview.hasHeader);
    EXPECT_TRUE(preview.issues().isEmpty()) << issueLines(preview).join(u'\n').toStdString();
    QFile::remove(path(u"again.kqb"_qs));
    ASSERT_TRUE(BookImport::run(preview.goodRows(), BookImport::Target::NewBook,
                                path(u"again.kqb"_qs), dir.path(), session));
    EXPECT_EQ(questionsOf(u"again.kqb"_qs), original);
  }
  EXPECT_TRUE(fileBytes(path(u"out.csv"_qs)).startsWith("\x96\xe2\x91\xe8,"))
      << "code page 932 header 問題";
}

TEST_F(BookFiles, CodePage932ExportRefusesWhatItCannotWrite) {
  RawDb raw(path(u"old.kqb"_qs));
  raw.exec("UPDATE data SET Question = '한' WHERE QuestionID = 2");  // another program's row
  const CaughtError error = storeErrorOf([&] {
    BookExport::toFile(path(u"old.kqb"_qs), session, path(u"out.csv"_qs), TextEncoding::Cp932);
  });
  EXPECT_EQ(error.cause, StoreCause::Unmappable);
  EXPECT_EQ(error.file, path(u"old.kqb"_qs));
  EXPECT_FALSE(QFileInfo::exists(path(u"out.csv"_qs)));
}

TEST_F(BookFiles, PostedRowIsCheckedAgainstTheOtherRows) {
  const Question posted{u"Ｑ1"_qs, u"x"_qs, u"y"_qs, u"y"_qs, {}};
  QStringList seen;
  for (const auto& w : BookQuality::checkPostedRow(path(u"old.kqb"_qs), session, posted, {}))
    seen.append(w.message);
  EXPECT_EQ(seen,
            (QStringList{u"誤答1と誤答2が同じです"_qs, u"同じ問題が問題番号 1 にもあります"_qs}));
  EXPECT_TRUE(BookQuality::checkPostedRow(path(u"old.kqb"_qs), session,
                                          {u"Q1"_qs, u"a"_qs, u"b"_qs, u"c"_qs, {}}, 1)
                  .isEmpty())
      << "a row is not its own duplicate";
}

TEST_F(BookFiles, UnreadableImportFilesAreNamed) {
  for (const QString& name : {u"missing.csv"_qs, u"sub"_qs}) {
    QDir(dir.path()).mkdir(u"sub"_qs);
    const CaughtError error = storeErrorOf([&] { QuestionImport::readFile(path(name)); });
    EXPECT_EQ(error.file, path(name));
  }
}

}  // namespace
