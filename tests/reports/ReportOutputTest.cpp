/*
 * Drives the ranking window as a user would, by clicking its CSV and print buttons, and checks the
 * files that result. Each test fills a temporary data folder, shows the window, queues the answers
 * for the dialogs and only then clicks, because the dialogs are asked for during the click.
 * Afterwards it reads back the written bytes, or the text of the PDF through external tools, and
 * the message boxes that were recorded. Output goes to a temporary folder apart from the data, so
 * a stray file is noticed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "AppContext.h"
#include "Cp932.h"
#include "FormScore.h"
#include "Look.h"
#include "ModalDriver.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"
#include "Tmpfs.h"

// Saving a report as CSV and printing it, through its buttons.
namespace {

// A file that cannot be opened reads as empty, the same as a file without contents, so tests that
// rely on the bytes also check for something that must be in them.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a PDF file as pdftotext reads it back; with `fonts`, the
// fonts it embeds (pdffonts).
QString pdfText(const QString& path, bool fonts = false) {
  // A tool that cannot be started, or that needs more than 30 seconds, gives an empty string,
  // which a test can take as its reason to skip. The "-" makes pdftotext write to standard output
  // instead of a file.
  QProcess tool;
  tool.start(fonts ? QStringLiteral("pdffonts") : QStringLiteral("pdftotext"),
             fonts ? QStringList{path} : QStringList{QStringLiteral("-layout"), path, "-"});
  if (!tool.waitForFinished(30000)) return {};
  return QString::fromUtf8(tool.readAllStandardOutput());
}

class ReportOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Look::registerFontSubstitutions();
    ASSERT_TRUE(out.isValid());
  }
  void TearDown() override {
    ModalDriver::closeAll();
    // An answer still waiting here means that a dialog the test counted on was never asked for.
    EXPECT_TRUE(dialogs.scriptUsedUp());
  }

  // A ranking shown on `results` results of the book "歴史", one user each.
  void showRanking(int results) {
    // The first user gets one result and the second gets all the others: showRanking(205) stores 1
    // + 204 rows. At 66.7 against 50 the first user heads the ranking, and the comma and quotes in
    // the name force the CSV writer to quote that field.
    const qint64 quoted = folder.addUser(QStringLiteral("佐藤, \"花子\""));
    folder.addResult(quoted, QStringLiteral("歴史"), 66.7,
                     QDateTime(QDate(2024, 4, 1), QTime(10, 30, 15)));
    const qint64 other = folder.addUser(QStringLiteral("鈴木"));
    for (int i = 1; i < results; ++i)
      folder.addResult(other, QStringLiteral("歴史"), 50,
                       QDateTime(QDate(2024, 4, 2), QTime(0, 0, 0)));
    window = std::make_unique<TFormScore>(ctx);
    window->show();
  }

  void click(const char* button) {
    // Finds the button by its object name. A failed assertion leaves only this helper, and the
    // calling test runs on.
    auto* b = window->findChild<QPushButton*>(QString::fromUtf8(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  TestDataFolder folder;
  QTemporaryDir out;
  ScriptedDialogs dialogs;
  AppContext ctx{folder.exeFolder(), folder.settingsFile(), dialogs};
  // Declared last and so destroyed first, while the context, the dialogs and the folder it was
  // built on still exist.
  std::unique_ptr<TFormScore> window;
};

TEST_F(ReportOutputTest, CsvHoldsEveryRowInUtf8WithBomIsoDatesAndQuotes) {
  showRanking(205);  // more than the grid's first page
  const QString path = out.filePath(QStringLiteral("ranking.csv"));
  // The second argument is the filter entry the user picks: 0 gives UTF-8 with a byte order mark,
  // 1 gives code page 932.
  dialogs.answerSaveFile(path, 0);
  click("ButtonCsv");

  ASSERT_EQ(dialogs.asked().size(), 1);
  const FileRequest& asked = dialogs.asked()[0].file;
  EXPECT_EQ(asked.fileName, QStringLiteral("得点順集計_歴史"));
  EXPECT_TRUE(asked.promptOverwrite);
  const QByteArray bytes = readAll(path);
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // The first three bytes are the byte order mark. Splitting at CRLF leaves an empty piece after
  // the final line end, hence 207 pieces for 205 rows.
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 1 + 205 + 1);  // header, rows, nothing after the last CRLF
  EXPECT_EQ(lines[0], QStringLiteral("問題集名,ユーザー名,正解率,実施日時"));
  // The field is wrapped in quotes for its comma, and each quote inside it is doubled.
  EXPECT_EQ(lines[1], QStringLiteral("歴史,\"佐藤, \"\"花子\"\"\",66.7,2024-04-01T10:30:15"));
  EXPECT_EQ(lines[2], QStringLiteral("歴史,鈴木,50,2024-04-02T00:00:00"));
  EXPECT_TRUE(lines.last().isEmpty());
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

// A learner's name a spreadsheet would run as a formula is written as text;
// the numbers beside it stay numbers.
TEST_F(ReportOutputTest, CsvWritesFormulaLikeNamesAsTextAndNumbersAsNumbers) {
  const QString names[] = {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("@SUM(1+1)"),
                           QStringLiteral("+1+1"), QStringLiteral("-2+3")};
  // Lowered by 10 before each store, so the names get 80, 70, 60 and 50. The ranking runs from
  // high to low and therefore keeps them in the order of the array, which the line numbers below
  // depend on.
  double rate = 90;
  for (const QString& name : names)
    folder.addResult(folder.addUser(name), QStringLiteral("歴史"), rate -= 10,
                     QDateTime(QDate(2024, 4, 1), QTime(10, 0, 0)));
  window = std::make_unique<TFormScore>(ctx);
  window->show();
  const QString path = out.filePath(QStringLiteral("ranking.csv"));
  dialogs.answerSaveFile(path, 0);
  click("ButtonCsv");
  const QStringList lines = QString::fromUtf8(readAll(path).mid(3)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 1 + 4 + 1);
  // An apostrophe goes in front of the name and the field is quoted, while the rate beside it
  // stays bare.
  EXPECT_EQ(lines[1], QStringLiteral("歴史,\"'=cmd|' /C calc'!A0\",80,2024-04-01T10:00:00"));
  EXPECT_EQ(lines[2], QStringLiteral("歴史,\"'@SUM(1+1)\",70,2024-04-01T10:00:00"));
  EXPECT_EQ(lines[3], QStringLiteral("歴史,\"'+1+1\",60,2024-04-01T10:00:00"));
  EXPECT_EQ(lines[4], QStringLiteral("歴史,\"'-2+3\",50,2024-04-01T10:00:00"));
}

// Neither the CSV file nor the PDF file may replace a file of the data
// folder, also not through a link; the box names the target.
TEST_F(ReportOutputTest, CsvAndPdfNeverReplaceTheDataFolderFiles) {
  showRanking(2);
  // The link has a harmless PDF name and lies outside the data folder, so only following it to its
  // target reveals the user table.
  const QString link = out.filePath(QStringLiteral("users.pdf"));
  ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("Kuser.DB")), link));
  const QByteArray results = readAll(folder.path(QStringLiteral("Krecord.DB")));
  const QByteArray users = readAll(folder.path(QStringLiteral("Kuser.DB")));
  // Spelled in lower case, so the refusal has to hold for a name that differs from Krecord.DB in
  // case alone.
  dialogs.answerSaveFile(folder.path(QStringLiteral("krecord.db")), 0);
  click("ButtonCsv");
  dialogs.answerPrint(link);
  click("ButtonPrint");
  const QList<MessageRequest> boxes = dialogs.messages();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0].text.startsWith(folder.path(QStringLiteral("krecord.db"))))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[1].text.startsWith(link)) << boxes[1].text.toStdString();
  for (const MessageRequest& box : boxes) EXPECT_EQ(box.icon, BoxIcon::Stop);
  EXPECT_EQ(readAll(folder.path(QStringLiteral("Krecord.DB"))), results);
  EXPECT_EQ(readAll(folder.path(QStringLiteral("Kuser.DB"))), users);
  // A save that writes a new file and renames it over the target would leave a plain file in place
  // of the link.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(ReportOutputTest, SecondFilterEntryWritesCodePage932) {
  showRanking(2);
  const QString path = out.filePath(QStringLiteral("ranking.csv"));
  dialogs.answerSaveFile(path, 1);
  click("ButtonCsv");
  const QByteArray bytes = readAll(path);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.startsWith(cp932::encode(QStringLiteral("問題集名,ユーザー名"))));
  EXPECT_TRUE(bytes.contains(cp932::encode(QStringLiteral("鈴木"))));
}

TEST_F(ReportOutputTest, CancelledDialogsWriteNothing) {
  showRanking(2);
  // An empty optional stands for a dialog the user cancelled.
  dialogs.answerSaveFile(std::nullopt);
  click("ButtonCsv");
  dialogs.answerPrint(std::nullopt);
  click("ButtonPrint");
  EXPECT_TRUE(QDir(out.path()).isEmpty());
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ReportOutputTest, FailedWriteSaysSoAndKeepsTheOldFileWhole) {
  Tmpfs disk(out.filePath(QStringLiteral("disk")), 64 * 1024);
  // Mounting can be refused on the machine running the test, and without a small disk there is
  // nothing to check.
  if (!disk.mounted()) GTEST_SKIP() << disk.error().toStdString();
  const QString path = disk.path() + QStringLiteral("/ranking.csv");
  {
    // The inner block closes the file, and with that flushes its contents, before the disk is
    // filled.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents\r\n");
  }
  ASSERT_TRUE(disk.fill());
  showRanking(300);  // far more than the space left
  dialogs.answerSaveFile(path, 0);
  click("ButtonCsv");
  dialogs.answerPrint(disk.path() + QStringLiteral("/ranking.pdf"));
  click("ButtonPrint");
  disk.unfill();

  const QList<MessageRequest> boxes = dialogs.messages();
  ASSERT_EQ(boxes.size(), 2);
  for (const MessageRequest& box : boxes) {
    EXPECT_EQ(box.icon, BoxIcon::Stop);
    EXPECT_TRUE(box.text.contains(disk.path())) << box.text.toStdString();
  }
  EXPECT_EQ(readAll(path), QByteArray("old contents\r\n"));
  // Hidden files are listed too, so a leftover temporary file or a partly written PDF would fail
  // the comparison.
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("ranking.csv")});
}

TEST_F(ReportOutputTest, PrintedPdfShowsTitleBookDatePagesAndRowsInAJapaneseFace) {
  showRanking(120);  // more than one page
  const QString path = out.filePath(QStringLiteral("ranking.pdf"));
  dialogs.answerPrint(path);
  const QDateTime before = QDateTime::currentDateTime();
  click("ButtonPrint");

  ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join(u'\n').toStdString();
  ASSERT_TRUE(readAll(path).startsWith("%PDF"));
  const QString text = pdfText(path);
  if (text.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_TRUE(text.contains(QStringLiteral("得点順集計")));
  EXPECT_TRUE(text.contains(QStringLiteral("問題集: 歴史")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("印刷 ") + before.toString(QStringLiteral("yyyy/MM/dd"))))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("ユーザー名")));
  EXPECT_TRUE(text.contains(QStringLiteral("佐藤, \"花子\"")));
  // What the window shows: the Japanese date, not the file's ISO form.
  EXPECT_TRUE(text.contains(QStringLiteral("2024/04/01 10:30:15")));
  EXPECT_FALSE(text.contains(QStringLiteral("2024-04-01")));
  // pdftotext ends each page with a form feed, so counting them gives the number of pages.
  const int pages = text.count(QChar(u'\f'));
  EXPECT_GE(pages, 2);
  for (int page = 1; page <= pages; ++page) {
    // For page 1 of 3 this accepts "1/3" as well as "1 / 3". The word boundaries keep "11/3" from
    // passing as page 1.
    const QRegularExpression number(QStringLiteral("\\b%1\\s*/\\s*%2\\b").arg(page).arg(pages));
    EXPECT_TRUE(text.contains(number)) << "page number " << page;
  }
  // The column titles are repeated on every page.
  EXPECT_EQ(text.count(QStringLiteral("ユーザー名")), pages);
  // Either family is accepted, so the test does not depend on which of the two the machine has.
  const QString fonts = pdfText(path, true);
  EXPECT_TRUE(fonts.contains(QStringLiteral("IPAPGothic")) ||
              fonts.contains(QStringLiteral("Noto")))
      << fonts.toStdString();
}

}  // namespace
