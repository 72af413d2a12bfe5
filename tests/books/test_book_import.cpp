// Questions from comma- and tab-separated files: the preview of every row,
// the quality checks, the import into a new or an existing book, and the
// export that reads back to the same rows.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "BookBulk.h"
#include "BookExport.h"
#include "BookImport.h"
#include "BookQuality.h"
#include "ContentDigest.h"
#include "Cp932.h"
#include "Handoff.h"
#include "Progress.h"
#include "QuestionImport.h"
#include "QuestionPipe.h"
#include "test_table_fixture.h"

namespace {

using BookQuestion::Question;
using QuestionImport::Level;

QByteArray utf8(const QString& text) { return text.toUtf8(); }

// The issues of a preview as "line:column:level:message" for compact checks.
QStringList issueLines(const QuestionImport::Preview& preview) {
  QStringList lines;
  for (const QuestionImport::Issue& issue : preview.issues)
    lines.append(QStringLiteral("%1:%2:%3:%4")
                     .arg(issue.line)
                     .arg(issue.column)
                     .arg(issue.level == Level::Problem ? u"P"_qs : u"W"_qs)
                     .arg(issue.message));
  return lines;
}

// The rows the import would write, read again as the preview read them.
QList<Question> goodRowsOf(const QByteArray& bytes, const QuestionImport::Preview& preview,
                           const QuestionImport::QuestionKeys& bookKeys = {}) {
  QList<Question> rows;
  QuestionImport::forEachGoodRow(bytes, preview, bookKeys,
                                 [&](const Question& question) { rows.append(question); });
  return rows;
}

// The digest that tells a file read twice is the same file: SHA-256 of the
// bytes however they are cut into pieces, and a fresh start after each
// result.
TEST(ContentDigest, IsTheSha256OfTheBytesFedInAnyPieces) {
  struct Case {
    QByteArray bytes;
    QByteArray sha256;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {QByteArray(100'000, 'a') + "問題",
       QCryptographicHash::hash(QByteArray(100'000, 'a') + "問題", QCryptographicHash::Sha256)
           .toHex()},
  };
  ContentDigest reused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.left(10).toStdString());
    EXPECT_EQ(ContentDigest::of(c.bytes).toHex(), c.sha256);
    for (qsizetype at = 0; at < c.bytes.size(); at += 4'096)
      reused.add(
          QByteArrayView(c.bytes).sliced(at, std::min<qsizetype>(4'096, c.bytes.size() - at)));
    EXPECT_EQ(reused.result().toHex(), c.sha256);
  }
}

TEST(ImportPreview, HeaderIsRecognisedInEnglishOrJapanese) {
  const QString row = u"\n問,正,誤,誤り\n"_qs;
  for (const QString& header :
       {u"Question,Correct,Mistake1,Mistake2,CorrectAnswer"_qs,
        u"question,correct,wrong1,wrong2"_qs, u"問題,正解,誤答1,誤答2,解説"_qs,
        u" 問題 ,正解,誤答１,誤答２"_qs,
        // Other common names for the same columns.
        u"問題,正答,誤答1,誤答2,正解文"_qs, u"question,answer,wrong1,wrong2,explanation"_qs,
        u"Question Text,Correct_Answer,Wrong Answer 1,Wrong-Answer-2,Notes"_qs,
        u"設問,答え,不正解1,不正解2,説明"_qs}) {
    const auto preview = QuestionImport::preview(utf8(header + row));
    EXPECT_TRUE(preview.hasHeader) << header.toStdString();
    EXPECT_EQ(preview.rows.size(), 1);
  }
  const auto noHeader = QuestionImport::preview(utf8(u"問題とは,正解,誤答1,誤答2"_qs + row));
  EXPECT_FALSE(noHeader.hasHeader);
  EXPECT_EQ(noHeader.rows.size(), 2);
}

TEST(ImportPreview, TheCallerMaySayWhetherTheFirstRowIsAHeader) {
  const QByteArray text = utf8(u"見出し,らしくない,行,です\n問,正,誤,誤り\n"_qs);
  const auto guessed = QuestionImport::preview(text);
  EXPECT_FALSE(guessed.hasHeader);
  EXPECT_FALSE(guessed.headerRecognised);
  const auto told = QuestionImport::preview(text, {std::nullopt, true});
  EXPECT_TRUE(told.hasHeader);
  ASSERT_EQ(told.rows.size(), 1);
  EXPECT_EQ(told.rows[0].line, 2);
  EXPECT_EQ(goodRowsOf(text, told).size(), 1);

  const QByteArray exported = utf8(u"問題,正解,誤答1,誤答2,解説\nq,a,b,c,e\n"_qs);
  const auto kept = QuestionImport::preview(exported, {std::nullopt, false});
  EXPECT_FALSE(kept.hasHeader);
  EXPECT_TRUE(kept.headerRecognised);
  EXPECT_EQ(kept.rowCount, 2);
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
  EXPECT_EQ(preview.goodRowCount, 1);
  EXPECT_EQ(preview.problemRowCount, 6);
  EXPECT_EQ(goodRowsOf(utf8(text), preview),
            (QList<Question>{{u"良い問題"_qs, u"A"_qs, u"B"_qs, u"C"_qs, u"説明"_qs}}));
}

TEST(ImportPreview, TrailingEmptyCellsAndMissingExplanationAreFine) {
  const auto preview = QuestionImport::preview(utf8(u"q1,a,b,c\nq2,a,b,c,e,,,\n"_qs));
  EXPECT_TRUE(preview.issues.isEmpty()) << issueLines(preview).join(u'\n').toStdString();
  EXPECT_EQ(preview.goodRowCount, 2);
}

// Only a row that is imported makes later rows duplicates; a row kept out
// for another reason is still told when it repeats an imported one.
TEST(ImportPreview, DuplicatesAreOfImportedRowsOnly) {
  const auto preview =
      QuestionImport::preview(utf8(u"最初の問題,正,誤り,違い\n"_qs  // 1: good
                                   u"二番目,正\n"_qs                // 2: kept out
                                   u"二番目,正,誤り,違い\n"_qs      // 3: good
                                   u"最初の問題,正,誤り\n"_qs       // 4: kept out
                                   u"二番目,甲,乙,丙\n"_qs));       // 5: as 3
  EXPECT_EQ(issueLines(preview), (QStringList{
                                     u"2:3:P:誤答1がありません"_qs,
                                     u"2:4:P:誤答2がありません"_qs,
                                     u"4:4:P:誤答2がありません"_qs,
                                     u"4:1:P:同じ問題が 1 行目にあります"_qs,
                                     u"5:1:P:同じ問題が 3 行目にあります"_qs,
                                 }));
  EXPECT_EQ(preview.goodRowCount, 2);
}

TEST(ImportPreview, DuplicatesOfTheBookAppendedToAreProblems) {
  QuestionImport::QuestionKeys book;
  book.insert(u"アイウ"_qs, 0);
  const auto preview = QuestionImport::preview(utf8(u"ｱｲｳ ,a,b,c\nnew,a,b,c\n"_qs), {}, book);
  EXPECT_EQ(issueLines(preview), QStringList{u"1:1:P:同じ問題が問題集にあります"_qs});
}

TEST(ImportPreview, MarksAreMappedBeforeTheCapacityIsMeasured) {
  // Nine full-width characters and a wave dash: 20 bytes once mapped.
  const QString answer = QString(9, u'あ') + u"〜"_qs;
  const auto preview = QuestionImport::preview(utf8(u"q,"_qs + answer + u",b,c"_qs));
  EXPECT_TRUE(preview.issues.isEmpty()) << issueLines(preview).join(u'\n').toStdString();
  EXPECT_EQ(preview.rows[0].question.correct, QString(9, u'あ') + u"～"_qs);
}

TEST(ImportPreview, QualityWarningsLetTheRowThrough) {
  const auto preview = QuestionImport::preview(utf8(u"q, ,b,c\nr,Ａ,A ,c\n,a,b,c\n"_qs));
  EXPECT_EQ(issueLines(preview), (QStringList{
                                     u"1:2:W:正解が空白だけです"_qs,
                                     u"2:3:W:正解と誤答1が同じです"_qs,
                                     u"3:1:W:問題が空です"_qs,
                                 }));
  EXPECT_EQ(preview.goodRowCount, 3);
}

TEST(ImportPreview, EncodingIsDetectedOrChosen) {
  const QString text = u"表示,ソース,～,①\n"_qs;
  const auto detected = QuestionImport::preview(cp932::encode(text));
  EXPECT_EQ(detected.encoding, TextEncoding::Cp932);
  EXPECT_TRUE(detected.encodingDetected);
  EXPECT_EQ(detected.rows[0].question.question, u"表示"_qs);

  const auto chosen = QuestionImport::preview(cp932::encode(text), {TextEncoding::Utf8});
  EXPECT_FALSE(chosen.encodingDetected);
  EXPECT_EQ(chosen.goodRowCount, 0) << "mis-read text is refused, never stored";
}

// Texts no question may hold, wherever they come from: control characters
// and direction marks. Question and explanation take line breaks and tabs,
// as the editor's memos do; the answers are one line each.
TEST(ImportPreview, ControlCharactersAndDirectionMarksAreRefused) {
  using namespace std::literals;
  struct {
    std::u16string_view row;
    std::u16string_view issue;  // empty when the row is good
  } cases[] = {
      {u"q\u0000,a,b,c"sv, u"1:1:P:制御文字や文字の向きを変える記号 (U+0000) は使えません。"sv},
      {u"q,a\u202E,b,c"sv, u"1:2:P:制御文字や文字の向きを変える記号 (U+202E) は使えません。"sv},
      {u"q,a,b\u0007,c"sv, u"1:3:P:制御文字や文字の向きを変える記号 (U+0007) は使えません。"sv},
      {u"q,a,b,c,e\u001B"sv, u"1:5:P:制御文字や文字の向きを変える記号 (U+001B) は使えません。"sv},
      {u"q,a,b,c\u0085"sv, u"1:4:P:制御文字や文字の向きを変える記号 (U+0085) は使えません。"sv},
      {u"q,a,b,\u2066c"sv, u"1:4:P:制御文字や文字の向きを変える記号 (U+2066) は使えません。"sv},
      {u"q,\"a\nb\",b,c"sv, u"1:2:P:制御文字や文字の向きを変える記号 (U+000A) は使えません。"sv},
      {u"q,a\tb,b,c"sv, u"1:2:P:制御文字や文字の向きを変える記号 (U+0009) は使えません。"sv},
      {u"\"q\tr\",a,b,c"sv, u""sv},             // a tab in a question is text
      {u"\"q\r\nr\",a,b,c,\"e\nf\""sv, u""sv},  // so are line breaks
  };
  for (const auto& c : cases) {
    const QString row = QString::fromUtf16(c.row.data(), c.row.size());
    SCOPED_TRACE(row.toStdString());
    const auto preview = QuestionImport::preview(utf8(row));
    const QString issue = QString::fromUtf16(c.issue.data(), c.issue.size());
    if (issue.isEmpty()) {
      EXPECT_TRUE(preview.issues.isEmpty()) << issueLines(preview).join(u'\n').toStdString();
      EXPECT_EQ(goodRowsOf(utf8(row), preview).size(), 1);
    } else {
      EXPECT_TRUE(issueLines(preview).contains(issue))
          << issueLines(preview).join(u'\n').toStdString();
      EXPECT_TRUE(goodRowsOf(utf8(row), preview).isEmpty());
    }
  }
}

// A file read in an encoding it was not written in is told, whether the
// encoding was detected (a file mixing UTF-8 and code page 932 rows) or
// chosen: rows that do not decode, and code page 932 text whose bytes are
// UTF-8.
TEST(ImportPreview, TextThatReadsAsTheWrongEncodingIsWarnedOf) {
  const QString sjisRow = u"日本の首都は%1,東京,大阪,京都\n"_qs;
  const QString utf8Row = u"富士山の高さは,3776m,3000m,4000m\n"_qs;
  QByteArray mixed;
  for (int i = 0; i < 4; ++i) mixed += cp932::encode(sjisRow.arg(i));
  mixed += utf8Row.toUtf8();
  const QByteArray allUtf8 = (sjisRow.arg(9) + utf8Row).toUtf8();
  const QByteArray allSjis = cp932::encode(sjisRow.arg(9) + utf8Row);
  struct {
    const char* what;
    QByteArray bytes;
    std::optional<TextEncoding> chosen;
    int rowsTold;  // rows that do not decode or read as mis-decoded
  } cases[] = {
      {"mixed, detected", mixed, std::nullopt, 1},
      {"UTF-8 forced to code page 932", allUtf8, TextEncoding::Cp932, 2},
      {"code page 932 forced to UTF-8", allSjis, TextEncoding::Utf8, 2},
      {"UTF-8, detected", allUtf8, std::nullopt, 0},
      {"code page 932, detected", allSjis, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto preview = QuestionImport::preview(c.bytes, {c.chosen});
    EXPECT_EQ(preview.undecodableRows + preview.implausibleRows, c.rowsTold);
    EXPECT_EQ(preview.encodingWarning().isEmpty(), c.rowsTold == 0)
        << preview.encodingWarning().toStdString();
  }
  // The mis-read row itself says so.
  const auto preview = QuestionImport::preview(mixed);
  EXPECT_TRUE(issueLines(preview).contains(
      u"5:0:W:UTF-8 の文字をシフトJISとして読んだ文字化けのようです"_qs))
      << issueLines(preview).join(u'\n').toStdString();
}

qint64 peakResidentKiB() {
  QFile status(u"/proc/self/status"_qs);
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

// A file of millions of tiny rows is refused once it passes the row limit,
// without the preview ever holding it: before, 30 MB of one-letter lines took
// gigabytes and ended in std::bad_alloc.
TEST(ImportPreview, AHugeFileIsRefusedWithoutBeingHeld) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"huge.csv"_qs);
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray block = QByteArray("a\n").repeated(1 << 20);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(file.write(block), block.size());
  }
  const qint64 before = peakResidentKiB();
  NoProgress progress;
  const CaughtError error = storeErrorOf([&] { QuestionImport::preview(path, {}, {}, progress); });
  EXPECT_EQ(error.cause, StoreCause::TooLarge);
  EXPECT_EQ(error.file, path);
  EXPECT_TRUE(error.message.contains(u"200000 行を超える"_qs)) << error.message.toStdString();
  const qint64 grownMiB = (peakResidentKiB() - before) / 1024;
  EXPECT_LT(grownMiB, 100) << "the preview held the file";
}

// Whatever the size of a file, a preview keeps the first rows and those of
// the first findings, and counts the rest.
TEST(ImportPreview, APreviewKeepsABoundedPartOfAFile) {
  QByteArray text;
  for (int i = 0; i < 3000; ++i) text += QByteArray::number(i) + ",a,b,c\n";
  for (int i = 0; i < 500; ++i) text += "short,a\n";  // two problems each
  const auto preview = QuestionImport::preview(text);
  EXPECT_EQ(preview.rowCount, 3500);
  EXPECT_EQ(preview.goodRowCount, 3000);
  EXPECT_EQ(preview.problemRowCount, 500);
  EXPECT_EQ(preview.issues.size(), QuestionImport::kListedIssues);
  EXPECT_EQ(preview.unlistedIssues, 1000 - QuestionImport::kListedIssues);
  EXPECT_EQ(preview.rows.size(), QuestionImport::kShownRows + QuestionImport::kListedIssues / 2);
  EXPECT_EQ(preview.rows.last().line, 3000 + QuestionImport::kListedIssues / 2);
  // The import still takes every good row.
  EXPECT_EQ(goodRowsOf(text, preview).size(), 3000);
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
  // Cancels once it has been told of the second thousand rows.
  class CancelAtSecond final : public Progress {
   public:
    void advance(qint64 done, qint64) override { told.append(done); }
    bool cancelled() const override { return told.size() >= 2; }
    QList<qint64> told;
  };
  CancelAtSecond progress;
  EXPECT_EQ(storeErrorOf([&] {
              BookImport::run(many, BookImport::Target::Append, path(u"old.kqb"_qs), dir.path(),
                              session, progress);
            }).cause,
            StoreCause::Cancelled);
  EXPECT_EQ(progress.told, (QList<qint64>{0, 1000}));
  EXPECT_EQ(fileBytes(path(u"old.kqb"_qs)), before);

  progress.told.clear();
  EXPECT_EQ(storeErrorOf([&] {
              BookImport::run(many, BookImport::Target::NewBook, path(u"new.kqb"_qs), dir.path(),
                              session, progress);
            }).cause,
            StoreCause::Cancelled);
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
    NoProgress progress;
    const auto preview = QuestionImport::preview(csv, {}, {}, progress);
    EXPECT_EQ(preview.encoding, encoding);
    EXPECT_TRUE(preview.hasHeader);
    EXPECT_TRUE(preview.issues.isEmpty()) << issueLines(preview).join(u'\n').toStdString();
    QFile::remove(path(u"again.kqb"_qs));
    ASSERT_EQ(BookImport::runFile(csv, preview, {}, BookImport::Target::NewBook,
                                  path(u"again.kqb"_qs), dir.path(), session, progress),
              4);
    EXPECT_EQ(questionsOf(u"again.kqb"_qs), original);
  }
  EXPECT_TRUE(fileBytes(path(u"out.csv"_qs)).startsWith("\x96\xe2\x91\xe8,"))
      << "code page 932 header 問題";
}

// Questions a spreadsheet would run as formulas are exported as text and
// imported back exactly, also texts that really start with "'".
TEST_F(BookFiles, FormulaLikeTextsGoOutAsTextAndComeBackExactly) {
  const QList<Question> rows = {
      {u"=cmd|' /C calc'!A0"_qs, u"@SUM(1+1)"_qs, u"+1+1"_qs, u"-2+3"_qs, u"'=1"_qs},
      {u"'本当の引用符"_qs, u"''-1"_qs, u"'"_qs, u"a=b"_qs, u"=HYPERLINK(\"x\")"_qs},
  };
  ASSERT_TRUE(
      BookImport::run(rows, BookImport::Target::NewBook, path(u"f.kqb"_qs), dir.path(), session));
  const QString csv = path(u"f.csv"_qs);
  EXPECT_EQ(BookExport::toFile(path(u"f.kqb"_qs), session, csv, TextEncoding::Utf8), 2);
  const QString text = QString::fromUtf8(fileBytes(csv));
  EXPECT_TRUE(
      text.contains(u"\r\n\"'=cmd|' /C calc'!A0\",\"'@SUM(1+1)\",\"'+1+1\",\"'-2+3\","
                    u"\"''=1\"\r\n"_qs))
      << text.toStdString();
  const QByteArray bytes = fileBytes(csv);
  const auto preview = QuestionImport::preview(bytes);
  EXPECT_EQ(goodRowsOf(bytes, preview), rows) << issueLines(preview).join(u'\n').toStdString();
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
  NoProgress progress;
  for (const QString& name : {u"missing.csv"_qs, u"sub"_qs}) {
    QDir(dir.path()).mkdir(u"sub"_qs);
    const CaughtError error =
        storeErrorOf([&] { QuestionImport::preview(path(name), {}, {}, progress); });
    EXPECT_EQ(error.file, path(name));
  }
}

// The import reads the file again; a file changed since its preview is
// refused inside the transaction, so nothing is written.
TEST_F(BookFiles, AFileChangedSinceItsPreviewIsRefused) {
  const QString csv = path(u"in.csv"_qs);
  writeBytes(csv, "new1,a,b,c\nnew2,a,b,c\n");
  NoProgress progress;
  const QuestionImport::QuestionKeys keys =
      QuestionImport::keysOfBook(path(u"old.kqb"_qs), session);
  const auto preview = QuestionImport::preview(csv, {}, keys, progress);
  writeBytes(csv, "new1,a,b,c\nnew2,a,b,X\n");
  const QByteArray before = fileBytes(path(u"old.kqb"_qs));
  const CaughtError error = storeErrorOf([&] {
    BookImport::runFile(csv, preview, keys, BookImport::Target::Append, path(u"old.kqb"_qs),
                        dir.path(), session, progress);
  });
  EXPECT_EQ(error.cause, StoreCause::Refused);
  EXPECT_EQ(error.file, csv);
  EXPECT_EQ(fileBytes(path(u"old.kqb"_qs)), before);
}

}  // namespace

// The import command's single reading: rows are written as they are judged,
// and the transaction commits only once the caller has passed the preview.
namespace {

struct OneReadingCase {
  const char* name;
  QByteArray csv;
  bool callerRefuses;
  std::optional<StoreCause> refused;  // nothing: the good rows are written
};

}  // namespace

TEST_F(BookFiles, OneReadingWritesOnlyWhatTheCallerPasses) {
  const QByteArray mixed =
      "Question,Correct,Mistake1,Mistake2\nr1,a,b,c\nshort,a\nr1,x,y,z\nQ2,a,b,c\n";
  const OneReadingCase cases[] = {
      {"good and problem rows, passed", mixed, false, std::nullopt},
      {"good and problem rows, refused by the caller", mixed, true, StoreCause::BadText},
      {"no good row", "only,a\n", false, StoreCause::NoRow},
  };
  for (const OneReadingCase& c : cases) {
    for (const auto target : {BookImport::Target::NewBook, BookImport::Target::Append}) {
      const bool append = target == BookImport::Target::Append;
      SCOPED_TRACE(std::string(c.name) + (append ? ", appended" : ", new book"));
      const QString csv = path(u"in.csv"_qs);
      writeBytes(csv, c.csv);
      const QString bookName = append ? u"old.kqb"_qs : u"new.kqb"_qs;
      const QString book = path(bookName);
      QFile::remove(path(u"new.kqb"_qs));
      const QByteArray before = append ? fileBytes(book) : QByteArray();
      const QList<Question> rowsBefore = append ? questionsOf(bookName) : QList<Question>();
      NoProgress progress;
      const QuestionImport::QuestionKeys keys =
          append ? QuestionImport::keysOfBook(book, session) : QuestionImport::QuestionKeys();
      const auto expected = QuestionImport::preview(csv, {}, keys, progress);

      QuestionImport::Preview seen;
      const auto runIt = [&] {
        return BookImport::runChecked(csv, {}, keys, target, book, dir.path(), session, progress,
                                      [&](const QuestionImport::Preview& preview) {
                                        seen = preview;
                                        if (c.callerRefuses)
                                          throwStoreError(csv, StoreAction::Load,
                                                          StoreCause::BadText);
                                      });
      };
      if (c.refused) {
        EXPECT_EQ(storeErrorOf([&] { runIt(); }).cause, *c.refused);
        if (append)
          EXPECT_EQ(fileBytes(book), before);
        else
          EXPECT_FALSE(QFileInfo::exists(book)) << "the new book is removed again";
      } else {
        const QList<Question> good = goodRowsOf(c.csv, expected, keys);
        EXPECT_EQ(runIt(), good.size());
        EXPECT_EQ(questionsOf(bookName), rowsBefore + good);
      }
      // The caller saw what a separate preview shows.
      EXPECT_EQ(seen.rowCount, expected.rowCount);
      EXPECT_EQ(seen.goodRowCount, expected.goodRowCount);
      EXPECT_EQ(issueLines(seen), issueLines(expected));
    }
  }
}

// The file is being read when the new book turns out to be there already:
// the reading is stopped, and the book stays as it was.
TEST_F(BookFiles, OneReadingIntoABookThatIsThereStopsTheReading) {
  const QString csv = path(u"big.csv"_qs);
  QByteArray text;
  for (int i = 0; i < 20'000; ++i) text += "q" + QByteArray::number(i) + ",a,b,c\n";
  writeBytes(csv, text);
  const QString book = path(u"old.kqb"_qs);
  const QByteArray before = fileBytes(book);
  NoProgress progress;
  int accepted = 0;
  const CaughtError error = storeErrorOf([&] {
    BookImport::runChecked(csv, {}, {}, BookImport::Target::NewBook, book, dir.path(), session,
                           progress, [&](const QuestionImport::Preview&) { ++accepted; });
  });
  EXPECT_EQ(error.cause, StoreCause::Exists);
  EXPECT_EQ(error.file, book);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(fileBytes(book), before);
}

// A file past the row limit is refused in the one reading too, after rows
// were already handed to the book: the transaction leaves the book as it was.
TEST_F(BookFiles, OneReadingRefusesTooManyRowsWithNothingWritten) {
  const QString csv = path(u"many.csv"_qs);
  // A few good rows go to the book first; the short rows after them are
  // problems, the cheapest rows to judge.
  QByteArray text;
  for (int i = 0; i < 10; ++i) text += QByteArray::number(i) + ",a,b,c\n";
  text += QByteArray("a\n").repeated(QuestionImport::kMaxRows);
  writeBytes(csv, text);
  const QByteArray before = fileBytes(path(u"old.kqb"_qs));
  NoProgress progress;
  int accepted = 0;
  const CaughtError error = storeErrorOf([&] {
    BookImport::runChecked(csv, {}, {}, BookImport::Target::Append, path(u"old.kqb"_qs), dir.path(),
                           session, progress, [&](const QuestionImport::Preview&) { ++accepted; });
  });
  EXPECT_EQ(error.cause, StoreCause::TooLarge);
  EXPECT_EQ(error.file, csv);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(fileBytes(path(u"old.kqb"_qs)), before);
}

// Rows an import judged are written without the store's rule running again:
// what lands in the book must be what that rule would have stored, and a
// book whose column is narrower than the judge's still has its value cut.
TEST_F(BookFiles, JudgedRowsAreStoredAsTheStoresRuleStoresThem) {
  const QString csv = path(u"marks.csv"_qs);
  writeBytes(csv, utf8(u"問題,正解,誤答1,誤答2,解説\n"
                       "\"波〜ダッシュ, と \"\"引用\"\"\",−1,£2,¢3,‖並行—線\n"
                       "'=数式に見える,a,b,c,\"改行\r\n入り\"\n"
                       "ｶﾀｶﾅ と 全角ＡＢＣ,正,誤,誤り,\n"_qs));
  NoProgress progress;
  const auto preview = QuestionImport::preview(csv, {}, {}, progress);
  ASSERT_EQ(preview.goodRowCount, 3);
  const QList<Question> judged = goodRowsOf(fileBytes(csv), preview, {});
  ASSERT_TRUE(BookImport::run(judged, BookImport::Target::NewBook, path(u"rule.kqb"_qs), dir.path(),
                              session));
  ASSERT_EQ(
      BookImport::runChecked(csv, {}, {}, BookImport::Target::NewBook, path(u"judged.kqb"_qs),
                             dir.path(), session, progress, [](const QuestionImport::Preview&) {}),
      3);
  EXPECT_EQ(questionsOf(u"judged.kqb"_qs), questionsOf(u"rule.kqb"_qs));

  TableLayout narrow = Layouts::book();
  narrow.fields[1].capacity = 6;  // Question: three double-byte characters
  createTable(u"narrow.kqb"_qs, narrow);
  BookBulk::append(
      path(u"narrow.kqb"_qs), session,
      [&](const BookBulk::Add& add) {
        for (const Question& question : judged) add(question);
      },
      progress, BookBulk::Values::Judged);
  const QList<Question> stored = questionsOf(u"narrow.kqb"_qs);
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(stored[0].question, u"波～ダ"_qs);
  EXPECT_EQ(stored[0].correct, judged[0].correct);
  EXPECT_EQ(stored[2].question, u"ｶﾀｶﾅ "_qs);  // と would make 7 bytes
}

// The reader starts as the pipe is made, before anything is drained, and
// runs ahead by no more than the pipe holds; a pipe that is never drained
// (the book could not be made) stops its reader when it goes.
TEST(QuestionPipeTest, ReadsAheadAtOnceAndStopsAnUndrainedReader) {
  constexpr int kMany = 20'000;
  constexpr int kHeld = QuestionPipe::kBatchSize * QuestionPipe::kMaxBatches;
  std::atomic<int> produced = 0;
  std::atomic<bool> ended = false;
  {
    QuestionPipe pipe([&](const QuestionImport::Take& take) {
      try {
        for (int i = 0; i < kMany; ++i) {
          take(Question{QString::number(i), {}, {}, {}, {}});
          ++produced;
        }
      } catch (...) {
        ended = true;
        throw;
      }
    });
    QElapsedTimer waited;
    waited.start();
    while (produced.load() < kHeld && waited.elapsed() < 30'000) QThread::msleep(1);
    EXPECT_GE(produced.load(), kHeld) << "the reader did not start before the drain";
    QThread::msleep(50);
    EXPECT_LE(produced.load(), kHeld + QuestionPipe::kBatchSize) << "it ran ahead unbounded";
  }
  EXPECT_TRUE(ended.load()) << "the reader was stopped, not left to finish";
  EXPECT_LT(produced.load(), kMany);
}

// A used batch goes back to the maker, which assigns its next items over the
// used ones: what the items hold is let go of on the maker's thread (but for
// the batches still in the hand-off when it goes), and every item is still
// handed over once and in order, a last batch that is not full included.
TEST(HandoffTest, LetsGoOfItemsOnTheMakersThread) {
  using Item = std::shared_ptr<const int>;
  constexpr int kMany = 20'000 + 7;
  constexpr int kAtMostHeld = (Handoff<Item>::kMaxBatches + 2) * Handoff<Item>::kBatchSize;
  std::thread::id maker;
  std::atomic<int> releasedByMaker = 0;
  std::atomic<int> releasedElsewhere = 0;
  QList<int> consumed;
  Handoff<Item>::run(
      [&](const Handoff<Item>::Put& put) {
        maker = std::this_thread::get_id();
        for (int i = 0; i < kMany; ++i)
          put(Item(new int(i), [&](const int* value) {
            ++(std::this_thread::get_id() == maker ? releasedByMaker : releasedElsewhere);
            delete value;
          }));
      },
      [&](Item&& item) { consumed.append(*item); });
  ASSERT_EQ(consumed.size(), kMany);
  for (int i = 0; i < kMany; ++i) ASSERT_EQ(consumed[i], i);
  EXPECT_EQ(releasedByMaker.load() + releasedElsewhere.load(), kMany);
  EXPECT_LE(releasedElsewhere.load(), kAtMostHeld) << "the user's thread let go of the items";
}

// The hand-over between the thread that judges a file and the one that
// writes its rows.
TEST(QuestionPipeTest, HandsEveryQuestionOverInOrderAndPassesFailuresOn) {
  constexpr int kMany = 20'000;  // far more than the pipe holds at once
  const auto question = [](int i) { return Question{QString::number(i), {}, {}, {}, {}}; };
  struct Case {
    const char* name;
    int producerFailsAt;  // -1: never
    int consumerFailsAt;  // -1: never
  };
  for (const Case& c : {Case{"all handed over", -1, -1}, Case{"the reader fails", 5'000, -1},
                        Case{"the writer fails", -1, 700}}) {
    SCOPED_TRACE(c.name);
    std::atomic<int> produced = 0;
    QList<Question> consumed;
    const auto runIt = [&] {
      QuestionPipe::run(
          [&](const QuestionImport::Take& take) {
            for (int i = 0; i < kMany; ++i) {
              if (i == c.producerFailsAt)
                throwStoreError(u"in.csv"_qs, StoreAction::Load, StoreCause::BadText);
              take(question(i));
              ++produced;
            }
          },
          [&](const Question& q) {
            if (consumed.size() == c.consumerFailsAt)
              throwStoreError(u"book.kqb"_qs, StoreAction::Write, StoreCause::Cancelled);
            consumed.append(q);
          });
    };
    if (c.producerFailsAt < 0 && c.consumerFailsAt < 0) {
      runIt();
      ASSERT_EQ(consumed.size(), kMany);
    } else if (c.producerFailsAt >= 0) {
      const CaughtError error = storeErrorOf(runIt);
      EXPECT_EQ(error.file, u"in.csv"_qs);
      EXPECT_EQ(consumed.size(), c.producerFailsAt) << "every question before the failure";
    } else {
      const CaughtError error = storeErrorOf(runIt);
      EXPECT_EQ(error.file, u"book.kqb"_qs);
      EXPECT_EQ(consumed.size(), c.consumerFailsAt);
      EXPECT_LT(produced.load(), kMany) << "the reader was stopped";
    }
    for (int i = 0; i < consumed.size(); ++i) ASSERT_EQ(consumed[i], question(i));
  }
}
