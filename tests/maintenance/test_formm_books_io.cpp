// The maintenance window's buttons for books in and out, end to end: the
// file dialogs scripted, the windows they open driven for real.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "AppContext.h"
#include "BookRows.h"
#include "Cp932.h"
#include "FormM.h"
#include "ModalDriver.h"
#include "ParadoxWriter.h"
#include "ScriptedDialogs.h"
#include "SelectBook.h"
#include "TestDataFolder.h"

namespace {

// Every test starts from a fresh data folder holding one selected book with one question. The
// order of the members matters: ctx is built from the folder's paths and the scripted dialogs, so
// both must be declared before it, and they outlive it when the fixture is destroyed.
class FormMBooksIo : public ::testing::Test {
 protected:
  TestDataFolder data;
  ScriptedDialogs dialogs;
  AppContext ctx{data.exeFolder(), data.settingsFile(), dialogs};
  QString book;

  void SetUp() override {
    book = data.addBook(QStringLiteral("books/地理.kqb"),
                        {{QStringLiteral("日本一高い山は"), QStringLiteral("富士山"),
                          QStringLiteral("北岳"), QStringLiteral("槍ヶ岳"), QString()}});
    SelectBook(ctx, nullptr, book);
    // A fatal failure here makes gtest skip the test body, so no test runs its export or check
    // against a context without a usable current book.
    ASSERT_TRUE(ctx.book().startEnabled());
  }
  // Runs even when an assertion ended the test early, so a window left open does not reach the
  // next test.
  void TearDown() override { ModalDriver::closeAll(); }

  // Finds the button by object name and sends it a real mouse click. A missing button ends only
  // this helper, not the calling test, which goes on with the failure recorded. Answers and window
  // handlers have to be set up before the call, because a modal window opened by the button keeps
  // it from returning.
  void click(TFormM& form, const char* name) {
    auto* button = form.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Builds a path in the folder where SetUp put the book, which is also where the tests expect
  // imported and converted books to appear.
  QString file(const QString& name) const { return data.path(QStringLiteral("books/") + name); }
};

TEST_F(FormMBooksIo, NewButtonsLieBelowTheFourWithoutMovingThem) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  // The order of the entries is the expected tab order as well as the list of buttons. The first
  // four run down each column (x 56, then x 248), the last four run across each row (y 232, then y
  // 280).
  const struct {
    const char* name;
    QString text;
    QRect geometry;
  } buttons[] = {
      {"ButtonScore", QStringLiteral("得点順集計"), {56, 104, 137, 33}},
      {"ButtonUser", QStringLiteral("ユーザー別集計"), {56, 168, 137, 33}},
      {"ButtonNew", QStringLiteral("新規作成"), {248, 104, 137, 33}},
      {"ButtonEdit", QStringLiteral("編集"), {248, 168, 137, 33}},
      {"ButtonImport", QStringLiteral("問題集の読み込み"), {56, 232, 137, 33}},
      {"ButtonExport", QStringLiteral("問題集の書き出し"), {248, 232, 137, 33}},
      {"ButtonImportOld", QStringLiteral("旧形式の取り込み"), {56, 280, 137, 33}},
      {"ButtonCheck", QStringLiteral("問題集の点検"), {248, 280, 137, 33}},
  };
  QWidget* previous = nullptr;
  for (const auto& b : buttons) {
    auto* button = form.findChild<QPushButton*>(QLatin1String(b.name));
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_EQ(button->text(), b.text);
    EXPECT_EQ(button->geometry(), b.geometry) << b.name;
    // Compares each button with the one before it, so a widget slipped in between two of them in
    // the focus chain fails here even if all positions are right.
    if (previous) EXPECT_EQ(previous->nextInFocusChain(), button) << b.name;
    previous = button;
  }
  // The lowest row starts at 280 and is 33 high, so a form shorter than 313 would cut it off.
  EXPECT_GE(form.height(), 280 + 33);
}

TEST_F(FormMBooksIo, ExportWritesTheChosenEncodingAndSaysHowManyQuestions) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  // Filter 0 is UTF-8 and is recognised by its three-byte mark. Filter 1 is code page 932, which
  // has no mark, so the first header word in that encoding is looked for instead.
  const struct {
    int filter;
    QByteArray start;
  } cases[] = {{0, "\xEF\xBB\xBF"}, {1, cp932::encode(QStringLiteral("問題"))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // Drops what the previous round left, so the count of one message below belongs to this export
    // alone.
    dialogs.clear();
    const QString csv = file(QStringLiteral("out%1.csv").arg(c.filter));
    dialogs.answerSaveFile(csv, c.filter);
    click(form, "ButtonExport");
    QFile out(csv);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    EXPECT_TRUE(bytes.startsWith(c.start));
    // Decoding with the encoding the filter stands for makes the same question line comparable in
    // both rounds.
    const QString text = c.filter == 1 ? cp932::decode(bytes) : QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("日本一高い山は,富士山,北岳,槍ヶ岳")));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("1 問を")));
  }
  // The save dialog suggested the book's name beside it.
  EXPECT_EQ(dialogs.asked().front().file.fileName, QStringLiteral("地理.csv"));
}

// The file chosen in the save dialog is checked before anything is written:
// the book being exported, the data folder's files and links to them are
// refused in the exception box, naming the target, and stay as they were.
TEST_F(FormMBooksIo, ExportNeverReplacesTheBookItselfNorTheDataFolderFiles) {
  // A link with a harmless .csv name beside the book that leads to the results table. A check of
  // the name alone would let it through, and writing to it would overwrite Krecord.DB.
  ASSERT_TRUE(
      QFile::link(data.path(QStringLiteral("Krecord.DB")), file(QStringLiteral("結果.csv"))));
  const QString targets[] = {book, file(QStringLiteral("結果.csv")),
                             data.path(QStringLiteral("korubera.ini")),
                             data.path(QStringLiteral("kuser.db"))};
  // A file that is missing or cannot be opened reads as empty, so a target that did not exist
  // before must not have gained any content afterwards.
  const auto bytesOf = [](const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  };
  TFormM form(ctx, nullptr, nullptr, nullptr);
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    const QByteArray before = bytesOf(target);
    // The results table is compared in every round and not only for the link, so damage to it is
    // noticed whichever target was chosen.
    const QByteArray results = bytesOf(data.path(QStringLiteral("Krecord.DB")));
    dialogs.clear();
    dialogs.answerSaveFile(target);
    click(form, "ButtonExport");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].icon, BoxIcon::Stop);
    // The box has to name the path as it was chosen; for the link that is the link's own path, not
    // the table behind it.
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(target))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("置き換えられません")));
    EXPECT_EQ(bytesOf(target), before);
    EXPECT_EQ(bytesOf(data.path(QStringLiteral("Krecord.DB"))), results);
  }
  // Beyond equal bytes, the book can still be read and holds its one question.
  EXPECT_EQ(bookRows(book).size(), 1);
}

TEST_F(FormMBooksIo, ImportIntoANewBookMakesItTheCurrentBook) {
  const QString csv = file(QStringLiteral("歴史.csv"));
  QFile in(csv);
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  in.write("問題,正解,誤答1,誤答2,解説\n鎌倉幕府を開いたのは,源頼朝,足利尊氏,徳川家康,1192年\n");
  in.close();
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  dialogs.answerOpenFile(csv);
  // Registered before the click, since the click does not return until the import dialog has been
  // dealt with.
  ModalDriver::whenShown(QStringLiteral("ImportDialog"), [](QWidget* shown) {
    QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("buttonImport")),
                      Qt::LeftButton);
  });
  click(form, "ButtonImport");
  // The new book takes its name from the chosen file and lies in the books folder: 歴史.csv becomes
  // 歴史.kqb.
  EXPECT_EQ(ctx.book().path(), file(QStringLiteral("歴史.kqb")));
  EXPECT_TRUE(ctx.book().startEnabled());
  EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("EditBook"))->property("text").toString(),
            QStringLiteral("歴史"));
  // The file has two lines, but the first is the header, so a single question is expected.
  EXPECT_EQ(bookRows(ctx.book().path()).size(), 1);
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
}

// A platform's file goes through the same preview as CSV: its format found
// by its name and content, the question the book cannot hold listed with its
// line and not taken, the rest imported into a new book.
TEST_F(FormMBooksIo, ImportOfAMoodleFileShowsTheSamePreview) {
  const QString xml = file(QStringLiteral("moodle.xml"));
  QFile in(xml);
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  // Every question element is kept on one line of its own, because the expected refusal below
  // quotes a line number. Moving a line break here changes that number.
  in.write(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"
      "<question type=\"category\"><category><text>$course$/歴史</text></category></question>\n"
      "<question type=\"multichoice\"><questiontext format=\"html\"><text><![CDATA[<p>鎌倉幕府を"
      "開いたのは</p>]]></text></questiontext><generalfeedback><text>1192年</text>"
      "</generalfeedback><answer fraction=\"100\"><text>源頼朝</text></answer>"
      "<answer fraction=\"0\"><text>足利尊氏</text></answer><answer fraction=\"0\"><text>徳川家康"
      "</text></answer></question>\n"
      "<question type=\"truefalse\"><questiontext><text>正しい?</text></questiontext>"
      "</question>\n</quiz>\n");
  in.close();
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  dialogs.answerOpenFile(xml);
  QString summary, refusal;
  // Starts as true, the failing value, so the test cannot pass if the dialog never appears and the
  // handler never runs.
  bool choicesOfCsv = true;
  // The texts are copied out while the dialog is open, because its widgets are not to be relied on
  // once the import button has been pressed.
  ModalDriver::whenShown(QStringLiteral("ImportDialog"), [&](QWidget* shown) {
    summary = shown->findChild<QLabel*>(QStringLiteral("labelSummary"))->text();
    // XML names its own encoding and has no header row.
    choicesOfCsv = shown->findChild<QWidget*>(QStringLiteral("checkHeader"))->isEnabled() ||
                   shown->findChild<QWidget*>(QStringLiteral("comboEncoding"))->isEnabled();
    const QAbstractItemModel* model =
        shown->findChild<QTableView*>(QStringLiteral("tablePreview"))->model();
    // Row 1 is the second question, as the category takes no row in the preview. Column 0 holds
    // the line in the file and column 7 the reason for refusing it.
    refusal = model->index(1, 0).data().toString() + u' ' + model->index(1, 7).data().toString();
    QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("buttonImport")),
                      Qt::LeftButton);
  });
  click(form, "ButtonImport");
  // The total counts questions only: one accepted and one refused make 2, and the category is
  // reported apart as skipped.
  EXPECT_EQ(summary,
            QStringLiteral("2 問 (Moodle XML): 取り込める問題 1、取り込めない問題 1、注意 0。"
                           "カテゴリ 1 件を読み飛ばしました"));
  // The leading 5 is the line: XML declaration 1, quiz 2, category 3, multichoice 4, truefalse 5.
  EXPECT_EQ(refusal, QStringLiteral("5 種類「truefalse」の問題は取り込めません (取り込めるのは"
                                    "答えを 1 つ選ぶ三択の問題です)"));
  EXPECT_FALSE(choicesOfCsv);
  EXPECT_EQ(ctx.book().path(), file(QStringLiteral("moodle.kqb")));
  const auto rows = bookRows(ctx.book().path());
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
}

// The save dialog's entry picks the format; the suggested ".csv" becomes the
// format's, and what the format cannot carry is said.
TEST_F(FormMBooksIo, ExportInAPlatformsFormatSaysWhatItLeftOut) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  // For each filter entry: the file that must appear, a piece of its content and a remark the
  // message must contain. Aiken puts the question on one line with lettered answers below it, and
  // has no place for the explanation.
  const struct {
    int filter;
    QString written;
    QString content;
    QString note;
  } cases[] = {
      {2, QStringLiteral("地理.xml"), QStringLiteral("<text>日本一高い山は</text>"), {}},
      {3, QStringLiteral("地理.gift"), QStringLiteral("[plain]日本一高い山は{"), {}},
      {4, QStringLiteral("地理.txt"), QStringLiteral("日本一高い山は\nA. 富士山\n"),
       QStringLiteral("解説は Aiken 形式では書き出せません")},
      {5, QStringLiteral("地理.zip"), QString(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    dialogs.clear();
    // The same .csv name is answered every time, so the differing names of the written files can
    // come only from the filter.
    dialogs.answerSaveFile(file(QStringLiteral("地理.csv")), c.filter);
    click(form, "ButtonExport");
    QFile out(file(c.written));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(out.readAll()).contains(c.content));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("1 問を")));
    EXPECT_TRUE(dialogs.messages()[0].text.contains(c.note));
  }
  // Checked after all four rounds: changing the suffix must not leave a file under the suggested
  // name as well.
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("地理.csv"))));
}

// The older program's data are converted off the window's thread; what it
// made is reported, and a table it cannot read reaches the exception box.
TEST_F(FormMBooksIo, OldDataAreConvertedAndReported) {
  const QString oldFolder = data.path(QStringLiteral("old"));
  QDir().mkpath(oldFolder);
  // The old table lies in its own folder outside books, so the book found there later can only
  // come from the conversion. The last value is null, which gives a question without an
  // explanation.
  ParadoxWriter::write(oldFolder + QStringLiteral("/古い.kqb"), ParadoxWriter::bookColumns(),
                       {{1, QStringLiteral("一問目"), QStringLiteral("正"), QStringLiteral("誤"),
                         QStringLiteral("誤り"), QVariant()}});
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  dialogs.answerOpenFile(oldFolder);
  click(form, "ButtonImportOld");
  // Read straight after the click, so the button's handler must not return before the conversion
  // has ended and its report has been shown.
  ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.messageTexts().join('\n').toStdString();
  EXPECT_TRUE(
      dialogs.messages()[0].text.startsWith(QStringLiteral("旧形式のデータを取り込みました。")))
      << dialogs.messages()[0].text.toStdString();
  EXPECT_EQ(bookRows(file(QStringLiteral("古い.kqb"))).size(), 1);

  // A damaged old book: nothing more is written, and the box names the file.
  dialogs.clear();
  // The book made by the first conversion has to go, or the last check would find it and could not
  // tell whether the failed run wrote anything.
  QFile::remove(file(QStringLiteral("古い.kqb")));
  QFile damaged(oldFolder + QStringLiteral("/古い.kqb"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The same byte a hundred times over is no Paradox header, so the table cannot be read.
  damaged.write(QByteArray(100, '\xA5'));
  damaged.close();
  dialogs.answerOpenFile(oldFolder);
  click(form, "ButtonImportOld");
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages()[0].icon, BoxIcon::Stop);
  EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("古い.kqb")))
      << dialogs.messages()[0].text.toStdString();
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("古い.kqb"))));
}

TEST_F(FormMBooksIo, CheckOpensTheWarningsOfTheCurrentBook) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  QString shownTitle;
  ModalDriver::whenShown(QStringLiteral("BookCheckWindow"), [&](QWidget* shown) {
    shownTitle = shown->windowTitle();
    // Escape closes the window and lets the click return. The title is taken first, and a
    // non-empty one afterwards proves that the window was opened.
    QTest::keyClick(shown, Qt::Key_Escape);
  });
  click(form, "ButtonCheck");
  EXPECT_FALSE(shownTitle.isEmpty());
}

TEST_F(FormMBooksIo, CancelledDialogsChangeNothing) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  // The folder is listed before any button is pressed. QDir sorts by name by default, so the two
  // lists can be compared directly.
  const QStringList before = QDir(data.path(QStringLiteral("books"))).entryList(QDir::Files);
  for (const char* name : {"ButtonImport", "ButtonImportOld"}) {
    // An answer of nullopt plays the user pressing Cancel.
    dialogs.answerOpenFile(std::nullopt);
    click(form, name);
  }
  dialogs.answerSaveFile(std::nullopt);
  click(form, "ButtonExport");
  EXPECT_EQ(QDir(data.path(QStringLiteral("books"))).entryList(QDir::Files), before);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(ctx.book().path(), book);
  // The old folder is asked for as a folder.
  EXPECT_TRUE(dialogs.asked()[1].file.folder);
}

}  // namespace
