// The import dialog and the book check window, driven as a user would.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include "AppContext.h"
#include "BookBulk.h"
#include "BookCheckWindow.h"
#include "Cp932.h"
#include "ImportDialog.h"
#include "ModalDriver.h"
#include "QtPrint.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"

namespace {

// Finds a widget below `window` by type and object name. A miss is recorded with EXPECT_NE rather
// than ASSERT_NE, which cannot be used in a function that returns a value, so null still goes back
// to the caller.
template <typename T>
T* child(QWidget* window, const char* name) {
  T* found = window->findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Gives each test a fresh data folder and a current book with one question. Tests mostly build the
// dialog with dialogFor, act on its widgets by object name, then read the books back with
// questionsOf.
class BookIoWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // This question is also the last row of kFile, so it counts as a duplicate when appending to
    // the current book but not when making a new one.
    current = data.addBook(QStringLiteral("今の問題集.kqb"), {{QStringLiteral("既にある問題"),
                                                               QStringLiteral("a"),
                                                               QStringLiteral("b"),
                                                               QStringLiteral("c"),
                                                               {}}});
    ctx.session().AddPassword(TestDataFolder::wordHash());
  }
  void TearDown() override { ModalDriver::closeAll(); }

  // The dialog on a file of `bytes`, with its first preview read.
  std::unique_ptr<ImportDialog> dialogFor(const QByteArray& bytes) {
    QFile file(csv());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // `current` is passed as it stands now; a test that wants another target for appending sets it
    // before calling dialogFor.
    auto dialog = std::make_unique<ImportDialog>(ctx, csv(), current, newBook());
    EXPECT_TRUE(dialog->load()) << dialogs.messageTexts().join(u'\n').toStdString();
    return dialog;
  }
  QString csv() const { return data.path(QStringLiteral("q.csv")); }
  QString newBook() const { return data.path(QStringLiteral("新しい問題集.kqb")); }

  QStringList questionsOf(const QString& book) {
    QStringList questions;
    for (const BookBulk::Row& row : BookBulk::readRows(book, ctx.session()))
      questions.append(row.question.question);
    return questions;
  }

  // `row` counts preview rows from 0, leaving out a header. In the tests below column 0 is the
  // row's number in the file, 1 its state, 2 the question and 7 the remarks.
  static QString cell(ImportDialog& dialog, int row, int column) {
    const QAbstractItemModel* model = child<QTableView>(&dialog, "tablePreview")->model();
    return model->data(model->index(row, column)).toString();
  }

  // ctx is built from `data` and `dialogs`, and members are initialised in declaration order, so
  // those two must stay above it.
  TestDataFolder data;
  ScriptedDialogs dialogs;
  AppContext ctx{data.exeFolder(), data.settingsFile(), dialogs};
  QString current;
  // One header and four rows: a good one, one with two fields only, one whose answers Ａ and A
  // differ only in width, and the question already in the current book. A new book takes 3 of
  // them; appending takes 2, as the last becomes a duplicate.
  const QByteArray kFile = QStringLiteral(
                               "問題,正解,誤答1,誤答2,解説\n"
                               "一問目,正,誤,違,解説\n"
                               "足りない,正\n"
                               "同じ答え,Ａ,A,c\n"
                               "既にある問題,a,b,c\n")
                               .toUtf8();
};

TEST_F(BookIoWindows, PreviewShowsEveryRowAndWhatWasFound) {
  auto dialog = dialogFor(kFile);
  // isVisible() is false for children of a window that is not shown, so without this the check on
  // the warning label would pass whatever the dialog found.
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("問題の取り込み"));
  // The row with a caution still counts as importable: 3 + 1 = 4, and the caution is one of the 3.
  EXPECT_EQ(
      child<QLabel>(dialog.get(), "labelSummary")->text(),
      QStringLiteral("4 行 (カンマ区切り、見出し行あり): 取り込める行 3、問題のある行 1、注意 1"));
  EXPECT_EQ(child<QComboBox>(dialog.get(), "comboEncoding")->currentText(),
            QStringLiteral("自動判定 (UTF-8)"));
  EXPECT_EQ(cell(*dialog, 0, 0), QStringLiteral("2"));
  EXPECT_EQ(cell(*dialog, 0, 1), QStringLiteral("OK"));
  EXPECT_EQ(cell(*dialog, 1, 1), QStringLiteral("取り込めません"));
  // This row stops after the correct answer, so both mistakes are missing, and their remarks are
  // joined with a slash. The absent explanation draws none.
  EXPECT_EQ(cell(*dialog, 1, 7),
            QStringLiteral("誤答1: 誤答1がありません / 誤答2: 誤答2がありません"));
  EXPECT_EQ(cell(*dialog, 2, 1), QStringLiteral("注意"));
  EXPECT_TRUE(child<QRadioButton>(dialog.get(), "radioNewBook")->isChecked());
  EXPECT_TRUE(child<QPushButton>(dialog.get(), "buttonImport")->isEnabled());
  EXPECT_TRUE(child<QCheckBox>(dialog.get(), "checkHeader")->isChecked());
  EXPECT_FALSE(child<QLabel>(dialog.get(), "labelEncodingWarning")->isVisible());

  // Appending to the current book makes its question a duplicate.
  QTest::mouseClick(child<QRadioButton>(dialog.get(), "radioAppend"), Qt::LeftButton);
  EXPECT_EQ(cell(*dialog, 3, 7), QStringLiteral("問題: 同じ問題が問題集にあります"));
  EXPECT_FALSE(child<QLineEdit>(dialog.get(), "editNewBook")->isEnabled());
}

TEST_F(BookIoWindows, EncodingCanBeChosenOverTheDetectedOne) {
  auto dialog = dialogFor(cp932::encode(QStringLiteral("表示,ソース,～,①\n")));
  auto* combo = child<QComboBox>(dialog.get(), "comboEncoding");
  EXPECT_EQ(combo->currentText(), QStringLiteral("自動判定 (シフトJIS (CP932))"));
  EXPECT_EQ(cell(*dialog, 0, 2), QStringLiteral("表示"));
  // findText matches the whole text by default, so this picks the plain UTF-8 entry and not an
  // automatic one that merely contains the name.
  combo->setCurrentIndex(combo->findText(QStringLiteral("UTF-8")));
  // Read as UTF-8, the file's only row becomes unusable, and with nothing to import the button is
  // disabled.
  EXPECT_EQ(cell(*dialog, 0, 1), QStringLiteral("取り込めません"));
  EXPECT_FALSE(child<QPushButton>(dialog.get(), "buttonImport")->isEnabled());
}

TEST_F(BookIoWindows, EnterImportsTheGoodRowsIntoANewBook) {
  auto dialog = dialogFor(kFile);
  // exec() runs its own event loop and returns only when the dialog ends, so the key press has to
  // be arranged beforehand.
  ModalDriver::whenShown(QStringLiteral("ImportDialog"),
                         [](QWidget* shown) { QTest::keyClick(shown, Qt::Key_Return); });
  EXPECT_EQ(dialog->exec(), QDialog::Accepted);
  EXPECT_EQ(dialog->writtenBook(), newBook());
  EXPECT_TRUE(dialog->madeNewBook());
  EXPECT_EQ(dialog->importedRows(), 3);
  EXPECT_EQ(questionsOf(newBook()),
            (QStringList{QStringLiteral("一問目"), QStringLiteral("同じ答え"),
                         QStringLiteral("既にある問題")}));
  EXPECT_TRUE(dialogs.asked().isEmpty());
}

TEST_F(BookIoWindows, AppendingAddsOnlyTheNewQuestions) {
  auto dialog = dialogFor(kFile);
  dialog->show();
  QTest::mouseClick(child<QRadioButton>(dialog.get(), "radioAppend"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(dialog.get(), "buttonImport"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(questionsOf(current),
            (QStringList{QStringLiteral("既にある問題"), QStringLiteral("一問目"),
                         QStringLiteral("同じ答え")}));
}

// Holds the current book locked, so that an import into it waits (up to the
// store's busy timeout) until the test lets it go on.
class BookLock {
 public:
  explicit BookLock(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Covers a test that ends before its modal action ran, so the lock does not outlive the test.
  ~BookLock() { release(); }
  void release() {
    // An action may already have released the lock, in which case the destructor's call does
    // nothing.
    if (!db_) return;
    // Nothing was written inside the transaction, so the commit only gives up the lock and leaves
    // the file's bytes alone, which CancellingTheImportWritesNothing depends on.
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A current book that is a link to the template (accepted, having its
// columns) takes no rows: every new book would inherit them.
TEST_F(BookIoWindows, RowsNeverGoIntoTheTemplateThroughALink) {
  const QString link = data.path(QStringLiteral("型.kqb"));
  ASSERT_TRUE(QFile::link(data.path(QStringLiteral("TableDef.DB")), link));
  // Taken before the dialog exists, so a write made while loading or importing would show up as a
  // difference.
  const QByteArray before = [&] {
    QFile f(data.path(QStringLiteral("TableDef.DB")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  current = link;
  auto dialog = dialogFor(kFile);
  dialog->show();
  QTest::mouseClick(child<QRadioButton>(dialog.get(), "radioAppend"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(dialog.get(), "buttonImport"), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
  EXPECT_TRUE(dialogs.messages().front().text.startsWith(link))
      << dialogs.messages().front().text.toStdString();
  EXPECT_TRUE(dialogs.messages().front().text.contains(QStringLiteral("TableDef.DB")));
  QFile f(data.path(QStringLiteral("TableDef.DB")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_TRUE(questionsOf(link).isEmpty());
}

TEST_F(BookIoWindows, CancellingTheImportWritesNothing) {
  auto dialog = dialogFor(kFile);
  dialog->show();
  QTest::mouseClick(child<QRadioButton>(dialog.get(), "radioAppend"), Qt::LeftButton);
  const QByteArray before = [&] {
    QFile f(current);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // Keeps the import waiting until the progress window is up; otherwise these few rows could be
  // written before there was anything to cancel.
  BookLock lock(current);
  QString shownText;
  ModalDriver::whenShown(QStringLiteral("LongTaskWindow"), [&](QWidget* shown) {
    shownText = shown->findChild<QLabel*>(QStringLiteral("labelText"))->text();
    // Cancel first and unlock second: the other way round, the import could get the lock and
    // finish before the cancel reached it.
    QTest::keyClick(shown, Qt::Key_Escape);
    lock.release();
  });
  QTest::mouseClick(child<QPushButton>(dialog.get(), "buttonImport"), Qt::LeftButton);
  // The text is filled in only by the action, so this also fails if the progress window never
  // appeared.
  EXPECT_EQ(shownText, QStringLiteral("取り込んでいます..."));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(child<QLabel>(dialog.get(), "labelSummary")->text(),
            QStringLiteral("取り込みを取り消しました。何も書き込んでいません。"));
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join(u'\n').toStdString();
  QFile f(current);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_TRUE(child<QPushButton>(dialog.get(), "buttonImport")->isEnabled());

  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(BookIoWindows, ALongImportShowsItsProgressAndThenEnds) {
  auto dialog = dialogFor(kFile);
  dialog->show();
  QTest::mouseClick(child<QRadioButton>(dialog.get(), "radioAppend"), Qt::LeftButton);
  BookLock lock(current);
  bool shown = false;
  // Unlocking from inside the action ties the end of the import to the progress window having been
  // shown, and lets the import go on before the store's busy timeout runs out.
  ModalDriver::whenShown(QStringLiteral("LongTaskWindow"), [&](QWidget*) {
    shown = true;
    lock.release();
  });
  QTest::mouseClick(child<QPushButton>(dialog.get(), "buttonImport"), Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Of four rows one is unusable and one a duplicate, leaving 2; with the question already there
  // the book holds 3.
  EXPECT_EQ(dialog->importedRows(), 2);
  EXPECT_EQ(questionsOf(current).size(), 3);
}

TEST_F(BookIoWindows, AFileThatCannotBeReadEndsInTheExceptionBox) {
  ImportDialog dialog(ctx, data.path(QStringLiteral("ない.csv")), current, newBook());
  EXPECT_FALSE(dialog.load());
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
  EXPECT_TRUE(dialogs.messages().front().text.contains(QStringLiteral("ない.csv")));
}

// The first row may be marked as a header, or unmarked, whatever it says.
TEST_F(BookIoWindows, TheFirstRowCanBeMarkedAsAHeader) {
  auto dialog = dialogFor(QStringLiteral("列A,列B,列C,列D\n問,正,誤,違\n").toUtf8());
  auto* header = child<QCheckBox>(dialog.get(), "checkHeader");
  // These column titles are not taken for a header, so the box starts clear and they show up as a
  // question.
  EXPECT_FALSE(header->isChecked());
  EXPECT_EQ(cell(*dialog, 0, 2), QStringLiteral("列A"));
  header->click();
  EXPECT_TRUE(header->isChecked());
  // The marked row leaves the preview, but numbering still follows the file, so the next row is 2.
  EXPECT_EQ(cell(*dialog, 0, 0), QStringLiteral("2"));
  EXPECT_EQ(cell(*dialog, 0, 2), QStringLiteral("問"));
  EXPECT_TRUE(
      child<QLabel>(dialog.get(), "labelSummary")->text().contains(QStringLiteral("見出し行あり")));
}

// A file mixing code page 932 and UTF-8 rows is read as code page 932; the
// UTF-8 row is mojibake, and the dialog says so above the grid.
TEST_F(BookIoWindows, MixedEncodingsAreWarnedOf) {
  QByteArray mixed = cp932::encode(QStringLiteral("日本の首都は,東京,大阪,京都\n"));
  mixed += QStringLiteral("富士山の高さは,3776m,3000m,4000m\n").toUtf8();
  auto dialog = dialogFor(mixed);
  dialog->show();
  auto* warning = child<QLabel>(dialog.get(), "labelEncodingWarning");
  EXPECT_TRUE(warning->isVisible());
  EXPECT_TRUE(warning->text().contains(QStringLiteral("文字化け")))
      << warning->text().toStdString();
  EXPECT_EQ(cell(*dialog, 1, 1), QStringLiteral("注意"));
}

// A file of more rows than are shown: the grid holds the first rows and the
// summary says what it leaves out.
TEST_F(BookIoWindows, ALargeFileShowsItsFirstRowsAndCountsTheRest) {
  QByteArray many;
  // 2500 has to stay above kShownRows, or the grid would hold every row and the test would show no
  // cut.
  for (int i = 0; i < 2500; ++i) many += QStringLiteral("問%1,a,b,c\n").arg(i).toUtf8();
  auto dialog = dialogFor(many);
  EXPECT_EQ(child<QTableView>(dialog.get(), "tablePreview")->model()->rowCount(),
            QuestionImport::kShownRows);
  EXPECT_TRUE(child<QLabel>(dialog.get(), "labelSummary")
                  ->text()
                  .startsWith(QStringLiteral("2500 行 (カンマ区切り): 取り込める行 2500")));
  QTest::mouseClick(child<QPushButton>(dialog.get(), "buttonImport"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(questionsOf(newBook()).size(), 2500);
}

TEST_F(BookIoWindows, ExistingFileAsNewBookIsRefusedInTheExceptionBox) {
  auto dialog = dialogFor(kFile);
  dialog->show();
  // The target is the current book itself, so the byte comparison at the end shows that a refused
  // import leaves an existing file unchanged.
  child<QLineEdit>(dialog.get(), "editNewBook")->setText(current);
  const QByteArray before = [&] {
    QFile f(current);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  QTest::mouseClick(child<QPushButton>(dialog.get(), "buttonImport"), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
  EXPECT_TRUE(dialogs.messages().front().text.contains(QStringLiteral("すでにあります")));
  EXPECT_TRUE(dialog->isVisible());
  QFile f(current);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(BookIoWindows, BrowseFillsTheNewBookName) {
  auto dialog = dialogFor(kFile);
  dialog->show();
  // The answer is queued before the click, because the save dialog is asked for while the click is
  // being handled.
  dialogs.answerSaveFile(data.path(QStringLiteral("選んだ.kqb")));
  QTest::mouseClick(child<QPushButton>(dialog.get(), "buttonBrowse"), Qt::LeftButton);
  EXPECT_EQ(QDir::fromNativeSeparators(child<QLineEdit>(dialog.get(), "editNewBook")->text()),
            data.path(QStringLiteral("選んだ.kqb")));
  ASSERT_EQ(dialogs.asked().size(), 1);
  EXPECT_EQ(dialogs.asked().front().file.defaultSuffix, QStringLiteral("kqb"));
}

TEST_F(BookIoWindows, CheckWindowListsTheBooksWarningsWithRowNumbers) {
  // Row 2 has the same text for the correct answer and the first mistake, and row 3 repeats the
  // question of row 1; nothing else should be reported.
  const QString book = data.addBook(
      QStringLiteral("点検.kqb"),
      {{QStringLiteral("問1"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), {}},
       {QStringLiteral("問2"), QStringLiteral("同"), QStringLiteral("同"), QStringLiteral("c"), {}},
       {QStringLiteral("問1"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), {}}});
  BookCheckWindow window(ctx);
  ASSERT_TRUE(window.check(book));
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("問題集の点検 - 点検"));
  auto* table = child<QTableWidget>(&window, "tableWarnings");
  ASSERT_EQ(table->rowCount(), 2);
  const auto row = [&](int r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
    return cells;
  };
  EXPECT_EQ(row(0), (QStringList{"2", "2", "誤答1", "正解と誤答1が同じです"}));
  // A duplicate is reported once, on the later row, and points back to the first, so three
  // questions give two warnings.
  EXPECT_EQ(row(1), (QStringList{"3", "3", "問題", "同じ問題が 1 行目にもあります"}));
  EXPECT_EQ(child<QLabel>(&window, "labelSummary")->text(),
            QStringLiteral("3 問を点検しました。2 件の注意があります。"));
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(BookIoWindows, CheckOfAnUnreadableBookEndsInTheExceptionBox) {
  QFile::remove(current);
  BookCheckWindow window(ctx);
  EXPECT_FALSE(window.check(current));
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
}

}  // namespace
