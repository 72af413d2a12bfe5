/*
 * Runs the two result windows, the ranking and the per-user list, through one set of tests and
 * then checks their different sort orders separately. A test stores users and results in a
 * temporary data folder, shows a window, and reads the book list and the grid's model back through
 * a small wrapper. Results are stored before the window is shown, because showing is what fills
 * the book list and applies its first entry. Input goes in as key presses and mouse clicks, and
 * store errors are seen as recorded message boxes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>

#include "AppContext.h"
#include "DBGrid.h"
#include "FormScore.h"
#include "FormUser.h"
#include "ModalDriver.h"
#include "QueryModel.h"
#include "ReportFormat.h"
#include "ScriptedDialogs.h"
#include "TestDataFolder.h"

namespace {

// What differs between the two windows. The digit counts are column widths, measured in characters
// of the grid's font.
struct WindowKind {
  const char* objectName;
  const char* caption;
  int comboLeft;
  int userNameDigits;
  int rateDigits;
  int dateDigits;
  // Builds the window on demand, because each test has its own context and a parameter outlives
  // them all.
  std::function<std::unique_ptr<ResultReport>(AppContext&)> make;
};

// Found by GoogleTest through the argument's namespace. Without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const WindowKind& kind, std::ostream* os) { *os << kind.objectName; }

const WindowKind kRanking{"FormScore", "得点順集計", 112, 26, 8, 28, [](AppContext& ctx) {
                            return std::make_unique<TFormScore>(ctx);
                          }};
const WindowKind kPerUser{"FormUser", "ユーザー別集計", 128, 23, 9, 30, [](AppContext& ctx) {
                            return std::make_unique<TFormUser>(ctx);
                          }};

struct ResultRow {
  QString book;
  QString user;
  double rate = 0;
  QDateTime when;
};

// A time in April 2024. The default hour makes at(2) 10:30:15, so at(2, 9) falls an hour earlier
// on the same day.
QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2024, 4, day), QTime(hour, 30, 15)); }

// Owns one report window and reads it through the widgets' object names, as nothing else is needed
// from the window class. The widgets are looked up anew on each call, so nothing is kept that
// could go stale when the window is shown again.
class ReportWindow {
 public:
  explicit ReportWindow(std::unique_ptr<ResultReport> window) : window_(std::move(window)) {}

  ResultReport* operator->() const { return window_.get(); }
  ResultReport* get() const { return window_.get(); }

  QComboBox* combo() const { return window_->findChild<QComboBox*>(QStringLiteral("ComboBox1")); }
  DBGrid* grid() const { return window_->findChild<DBGrid*>(QStringLiteral("DBGrid1")); }
  QueryModel* model() const { return grid()->queryModel(); }

  QStringList bookNames() const {
    QStringList names;
    for (int i = 0; i < combo()->count(); ++i) names << combo()->itemText(i);
    return names;
  }

  int columnOf(const QString& field) const {
    for (int c = 0; c < model()->columnCount(); ++c)
      if (model()->column(c).field == field) return c;
    // Records the failure but does not stop the test. The -1 then leads to an invalid model index.
    ADD_FAILURE() << "no column " << field.toStdString();
    return -1;
  }

  QVariant value(int row, const QString& field) const {
    // The edit role gives the stored value with its type, whereas shown() below asks for the
    // display role and gets the formatted text.
    return model()->data(model()->index(row, columnOf(field)), Qt::EditRole);
  }

  QString shown(int row, const QString& field) const {
    return model()->data(model()->index(row, columnOf(field)), Qt::DisplayRole).toString();
  }

  // Every row the grid can show, read to the end.
  QList<ResultRow> rows() const {
    while (model()->canFetchMore({})) model()->fetchMore({});
    // With the remaining pages fetched above, rowCount is now the full number of results. Calling
    // rows() therefore changes the model: a test interested in the first page has to look at
    // rowCount before it.
    QList<ResultRow> result;
    for (int r = 0; r < model()->rowCount(); ++r)
      result.append({value(r, QStringLiteral("BookName")).toString(),
                     value(r, QStringLiteral("UserName")).toString(),
                     value(r, QStringLiteral("Rate")).toDouble(),
                     value(r, QStringLiteral("EDate")).toDateTime()});
    return result;
  }

  QStringList users() const {
    QStringList names;
    for (const ResultRow& row : rows()) names << row.user;
    return names;
  }

 private:
  std::unique_ptr<ResultReport> window_;
};

// Each test runs once per window kind. The members are declared in the order they depend on each
// other, the context being built from the folder and the dialogs.
class ResultReportTest : public ::testing::TestWithParam<WindowKind> {
 protected:
  void TearDown() override { ModalDriver::closeAll(); }

  // Shows the window at once, so the data a test wants listed must already be in the folder. Later
  // additions appear only after hiding and showing again.
  ReportWindow shown(const WindowKind& kind) {
    ReportWindow window(kind.make(ctx));
    window->show();
    return window;
  }
  ReportWindow shown() { return shown(GetParam()); }

  TestDataFolder folder;
  ScriptedDialogs dialogs;
  AppContext ctx{folder.exeFolder(), folder.settingsFile(), dialogs};
};

TEST_P(ResultReportTest, WindowAndGridAreLaidOutAsListed) {
  const WindowKind& kind = GetParam();
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("歴史"), 80, at(1));
  ReportWindow window = shown();

  EXPECT_EQ(window->objectName(), kind.objectName);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8(kind.caption));
  // Grown below the grid for the CSV and print buttons.
  EXPECT_EQ(window->size(), QSize(384, 648));
  // A window of fixed size has equal minimum and maximum sizes.
  EXPECT_NE(window->minimumSize(), window->maximumSize()) << "the window can be resized";
  EXPECT_EQ(window->font().pixelSize(), 12);

  QComboBox* combo = window.combo();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->geometry(), QRect(kind.comboLeft, 16, 145, 20));
  EXPECT_FALSE(combo->isEditable());
  DBGrid* grid = window.grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->geometry(), QRect(16, 64, 353, 537));
  EXPECT_EQ(combo->nextInFocusChain(), grid) << "tab order: ComboBox1, then DBGrid1";
  auto* csv = window->findChild<QPushButton*>(QStringLiteral("ButtonCsv"));
  auto* print = window->findChild<QPushButton*>(QStringLiteral("ButtonPrint"));
  ASSERT_TRUE(csv && print);
  EXPECT_EQ(csv->text(), QStringLiteral("CSVで保存..."));
  EXPECT_EQ(print->text(), QStringLiteral("印刷..."));
  EXPECT_GE(csv->y(), grid->geometry().bottom()) << "below the grid";
  // After the grid's own parts come the two buttons.
  QWidget* next = grid->nextInFocusChain();
  while (grid->isAncestorOf(next)) next = next->nextInFocusChain();
  EXPECT_EQ(next, csv);
  EXPECT_EQ(csv->nextInFocusChain(), print);
  EXPECT_FALSE(grid->tabKeyNavigation()) << "Tab leaves the grid";

  // Columns: BookName hidden, the others titled, sized and aligned.
  QHeaderView* titles = grid->horizontalHeader();
  EXPECT_EQ(titles->font().pixelSize(), 12);
  // The column is hidden in the grid but still present in the model, which is why rows() can read
  // the book of each row.
  EXPECT_TRUE(grid->isColumnHidden(window.columnOf(QStringLiteral("BookName"))));
  struct Shown {
    const char* field;
    const char* title;
    int digits;
  };
  const Shown columns[] = {{"UserName", "ユーザー名", kind.userNameDigits},
                           {"Rate", "正解率", kind.rateDigits},
                           {"EDate", "実施日時", kind.dateDigits}};
  // Starts below the first possible section, so the loop checks only that the titled columns
  // follow one another, wherever the hidden one stands.
  int previous = -1;
  for (const Shown& c : columns) {
    const int section = window.columnOf(QString::fromUtf8(c.field));
    EXPECT_GT(section, previous) << c.field << " in order";
    previous = section;
    EXPECT_FALSE(grid->isColumnHidden(section)) << c.field;
    EXPECT_EQ(window.model()->headerData(section, Qt::Horizontal).toString(),
              QString::fromUtf8(c.title));
    // With a zero 6 pixels wide, 26 digits give 26 * 6 + 4 = 160 pixels. When the title needs more
    // than that, its size hint wins, so no title is cut off.
    const int digitsWidth = grid->fontMetrics().horizontalAdvance(QLatin1Char('0')) * c.digits + 4;
    EXPECT_EQ(grid->columnWidth(section), std::max(digitsWidth, titles->sectionSizeHint(section)))
        << c.field;
    EXPECT_EQ(titles->sectionResizeMode(section), QHeaderView::Interactive) << c.field;
  }
  const QVariant rateAlignment = window.model()->data(
      window.model()->index(0, window.columnOf(QStringLiteral("Rate"))), Qt::TextAlignmentRole);
  // Tests the one flag, so any vertical alignment may be combined with it.
  EXPECT_TRUE(rateAlignment.value<Qt::Alignment>() & Qt::AlignRight);
}

TEST_P(ResultReportTest, GridFollowsTheWindowAndTheButtonsStayBelowIt) {
  ReportWindow window = shown();
  DBGrid* grid = window.grid();
  auto* print = window->findChild<QPushButton*>(QStringLiteral("ButtonPrint"));
  // Measured before resizing, because the distance between grid and button must stay the same at
  // every size.
  const int gap = print->y() - grid->geometry().bottom();
  window->resize(600, 800);
  // The window grew by 600 - 384 = 216 in width and 800 - 648 = 152 in height, and the grid takes
  // up all of both.
  EXPECT_EQ(grid->geometry(), QRect(16, 64, 353 + 216, 537 + 152));
  EXPECT_EQ(print->y() - grid->geometry().bottom(), gap);
  EXPECT_LT(print->geometry().bottom(), window->height());
  // Going back must restore the exact start geometry, which catches a layout that adds up errors
  // from one resize to the next.
  window->resize(384, 648);
  EXPECT_EQ(grid->geometry(), QRect(16, 64, 353, 537));
}

// Pixels of `area` in `image` much darker than the header's background.
int darkPixels(const QImage& image, const QRect& area) {
  // QRect's bottom and right are the last pixels inside it, hence the <= in both loops. Points
  // outside the image are skipped, and grey values run from 0 for black to 255 for white.
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.valid(x, y) && qGray(image.pixel(x, y)) < 100) ++count;
  return count;
}

TEST_P(ResultReportTest, RowHeaderMarksTheCurrentRowOnly) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("歴史"), 80, at(1));
  folder.addResult(user, QStringLiteral("歴史"), 90, at(2));
  ReportWindow window = shown();
  DBGrid* grid = window.grid();
  QHeaderView* rowHeader = grid->verticalHeader();
  ASSERT_TRUE(rowHeader->isVisible());
  // With no number in the header, the only dark pixels left inside a section can come from the
  // marker.
  EXPECT_FALSE(window.model()->headerData(0, Qt::Vertical).isValid()) << "rows are not numbered";

  // Takes a fresh picture on each call and tells for both rows whether a marker is drawn, so it
  // can be compared before and after the key press.
  auto marked = [&] {
    const QImage image = rowHeader->viewport()->grab().toImage();
    QList<bool> rows;
    for (int row = 0; row < 2; ++row) {
      const QRect section(0, rowHeader->sectionViewportPosition(row), rowHeader->width(),
                          rowHeader->sectionSize(row));
      // Inside the section's frame lines.
      rows << (darkPixels(image, section.adjusted(2, 2, -2, -2)) > 0);
    }
    return rows;
  };
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(marked(), (QList<bool>{true, false}));
  // The marker has to leave the old row as well as appear in the new one, so both sections must be
  // repainted.
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(marked(), (QList<bool>{false, true}));
}

TEST_P(ResultReportTest, RowsCannotBeChanged) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("歴史"), 80, at(1));
  ReportWindow window = shown();
  DBGrid* grid = window.grid();
  const QModelIndex cell = window.model()->index(0, window.columnOf(QStringLiteral("UserName")));
  EXPECT_FALSE(window.model()->flags(cell) & Qt::ItemIsEditable);
  // Double click and F2 are the usual ways to open a cell editor in an item view. An editor would
  // be a direct child of the viewport, which is what the next check looks for.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
  QTest::keyClick(grid, Qt::Key_F2);
  EXPECT_TRUE(grid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
      << "no editor opened";
  EXPECT_EQ(window.value(0, QStringLiteral("UserName")).toString(), QStringLiteral("佐藤"));
}

TEST_P(ResultReportTest, BookTakenThreeTimesByOneUserShowsThreeRows) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  // Rates 51, 52 and 53 on three days. Book and user are the same throughout, so a query that
  // merged rows by them would show fewer than three.
  for (int day = 1; day <= 3; ++day)
    folder.addResult(user, QStringLiteral("歴史"), 50 + day, at(day));
  ReportWindow window = shown();

  EXPECT_EQ(window.bookNames(), QStringList{QStringLiteral("歴史")});
  EXPECT_EQ(window.combo()->currentIndex(), 0);
  const QList<ResultRow> rows = window.rows();
  ASSERT_EQ(rows.size(), 3);
  for (const ResultRow& row : rows) {
    EXPECT_EQ(row.user, QStringLiteral("佐藤"));
    EXPECT_EQ(row.book, QStringLiteral("歴史"));
  }
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_P(ResultReportTest, ResultsWhoseUserIsMissingAreNotShown) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("歴史"), 70, at(1));
  // Only one user was added, so this id belongs to nobody.
  folder.addResult(user + 100, QStringLiteral("歴史"), 90, at(2));
  folder.addResult(user + 100, QStringLiteral("地理"), 90, at(3));
  ReportWindow window = shown();

  // The book list does not look at users; the results do.
  EXPECT_EQ(window.bookNames(), (QStringList{QStringLiteral("地理"), QStringLiteral("歴史")}));
  EXPECT_TRUE(window.rows().isEmpty()) << "地理 has results of a missing user only";
  // The list opens on 地理, which sorts first. One step down selects 歴史, where one of the two
  // results has a known user.
  QTest::keyClick(window.combo(), Qt::Key_Down);
  EXPECT_EQ(window.users(), QStringList{QStringLiteral("佐藤")});
}

TEST_P(ResultReportTest, NoResultsGiveAnEmptyListAndAnEmptyGrid) {
  folder.addUser(QStringLiteral("佐藤"));
  ReportWindow window = shown();
  EXPECT_EQ(window.combo()->count(), 0);
  EXPECT_EQ(window.model()->rowCount(), 0);
  EXPECT_FALSE(window.model()->canFetchMore({}));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_P(ResultReportTest, BookNamesAreListedOnceEachAscending) {
  // No book file exists for any of them: results name books, not files.
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  const QStringList stored{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"),
                           QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")};
  int day = 1;
  // Each result gets its own day, so the three for "a" are separate results and not copies of each
  // other.
  for (const QString& book : stored) folder.addResult(user, book, 50, at(day++));
  ReportWindow window = shown();
  EXPECT_EQ(window.bookNames(),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  // "a" was stored three times: listed once, yet all of its results are shown.
  EXPECT_EQ(window.rows().size(), 3) << "the first entry, a, is applied";
}

TEST_P(ResultReportTest, BookNameCutTo20BytesIsListedAndFound) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  // 11 full-width characters are 22 bytes; 10 of them fit.
  folder.addResult(user, QStringLiteral("あいうえおかきくけこさ"), 75, at(1));
  ReportWindow window = shown();
  // The full-width characters take 2 bytes each, so 10 of them fill the 20 bytes and the eleventh
  // is dropped whole.
  const QString cut = QStringLiteral("あいうえおかきくけこ");
  EXPECT_EQ(window.bookNames(), QStringList{cut});
  const QList<ResultRow> rows = window.rows();
  // The name taken from the list must match the stored, shortened name, otherwise the grid would
  // stay empty.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].book, cut);
  EXPECT_EQ(rows[0].rate, 75);
}

TEST_P(ResultReportTest, ChoosingAnotherBookShowsItsRowsAndShowingAgainStartsAtTheFirst) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  const qint64 suzuki = folder.addUser(QStringLiteral("鈴木"));
  folder.addResult(sato, QStringLiteral("a"), 60, at(1));
  folder.addResult(suzuki, QStringLiteral("b"), 70, at(2));
  folder.addResult(suzuki, QStringLiteral("b"), 80, at(3));
  ReportWindow window = shown();
  EXPECT_EQ(window.users(), QStringList{QStringLiteral("佐藤")});

  // A key press counts as a choice by the user and makes the combo box emit its activated signal,
  // which setCurrentIndex would not do.
  QTest::keyClick(window.combo(), Qt::Key_Down);  // the user picks "b"
  EXPECT_EQ(window.combo()->currentText(), QStringLiteral("b"));
  const QList<ResultRow> rows = window.rows();
  ASSERT_EQ(rows.size(), 2);
  for (const ResultRow& row : rows) EXPECT_EQ(row.book, QStringLiteral("b"));

  window->hide();
  // "b" was selected when the window was hidden. The new first entry shows that the next opening
  // neither keeps that index nor looks for the old name.
  folder.addResult(sato, QStringLiteral("0"), 10, at(4));  // sorts first next time
  window->show();
  EXPECT_EQ(window.bookNames(),
            (QStringList{QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(window.combo()->currentIndex(), 0);
  ASSERT_EQ(window.rows().size(), 1);
  EXPECT_EQ(window.rows()[0].book, QStringLiteral("0"));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_P(ResultReportTest, ShownModallyEachOpeningListsTheBooksAnewAndEscCloses) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("a"), 60, at(1));
  ReportWindow window(GetParam().make(ctx));
  // The same window object is opened twice. The first round must list only "a"; the result for "b"
  // is stored at the end of that round and has to be listed in the second.
  for (const QStringList& expected :
       {QStringList{QStringLiteral("a")}, QStringList{QStringLiteral("a"), QStringLiteral("b")}}) {
    QStringList listed;
    // No model reports this count, so a callback that never ran fails the check below.
    int rows = -1;
    // Has to be set up before exec, which does not return until the dialog is closed. The Escape
    // at its end is what closes it.
    ModalDriver::whenShown(QString::fromUtf8(GetParam().objectName), [&](QWidget* modal) {
      listed = window.bookNames();
      rows = window.model()->rowCount();
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(window->exec(), QDialog::Rejected);
    EXPECT_EQ(listed, expected);
    // One row in both rounds, because the first entry, "a", has a single result and is the one
    // applied.
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(window->isVisible());
    folder.addResult(user, QStringLiteral("b"), 70, at(2));
  }
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_P(ResultReportTest, RateInTheSystemLocaleAndDateTheJapaneseWay) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("歴史"), 66.7,
                   QDateTime(QDate(2024, 5, 6), QTime(13, 4, 5)));
  folder.addResult(user, QStringLiteral("歴史"), 100, QDateTime(QDate(2024, 5, 7), QTime(0, 0, 0)));
  ReportWindow window = shown();
  ASSERT_EQ(window.model()->rowCount(), 2);
  // The expected text is built from the machine's own locale, so the test passes with a decimal
  // point or a comma.
  const QLocale system = QLocale::system();
  for (int row = 0; row < 2; ++row) {
    const double rate = window.value(row, QStringLiteral("Rate")).toDouble();
    EXPECT_EQ(window.shown(row, QStringLiteral("Rate")), ReportFormat::rate(rate, system));
    const QDateTime when = window.value(row, QStringLiteral("EDate")).toDateTime();
    EXPECT_EQ(window.shown(row, QStringLiteral("EDate")), ReportFormat::resultTime(when));
  }
  // Sorted as text because the windows order the rows differently: the ranking starts with the
  // rate of 100, the per-user list with the older result.
  QStringList dates{window.shown(0, QStringLiteral("EDate")),
                    window.shown(1, QStringLiteral("EDate"))};
  dates.sort();
  EXPECT_EQ(dates,
            (QStringList{QStringLiteral("2024/05/06 13:04:05"), QStringLiteral("2024/05/07")}));
  QStringList rates{window.shown(0, QStringLiteral("Rate")),
                    window.shown(1, QStringLiteral("Rate"))};
  rates.sort();
  // The first character decides the text order, so "100" comes before the text for 66.7.
  EXPECT_EQ(rates, (QStringList{QStringLiteral("100"), system.toString(66.7, 'g', 15)}));
}

struct BrokenFile {
  const char* name;
  QByteArray contents;  // empty: the file is removed
};

TEST_P(ResultReportTest, StoreErrorAtShowingIsReportedAndTheListIsKept) {
  const BrokenFile cases[] = {{"Kuser.DB", {}}, {"Krecord.DB", "this is no table"}};
  for (const BrokenFile& broken : cases) {
    SCOPED_TRACE(broken.name);
    // Each case damages its own data folder and records its own boxes, so the second starts from
    // whole tables and an empty list of messages.
    TestDataFolder data;
    ScriptedDialogs boxes;
    AppContext context(data.exeFolder(), data.settingsFile(), boxes);
    const qint64 user = data.addUser(QStringLiteral("佐藤"));
    data.addResult(user, QStringLiteral("a"), 60, at(1));
    data.addResult(user, QStringLiteral("b"), 70, at(2));
    ReportWindow window(GetParam().make(context));
    window->show();
    ASSERT_EQ(window.bookNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    window->hide();
    // A refilled list would now show "c" as well.
    data.addResult(user, QStringLiteral("c"), 80, at(3));

    const QString path = data.path(QString::fromUtf8(broken.name));
    // Removed in both cases. Only the one with contents is then written anew, as a file that
    // exists but is not a table.
    ASSERT_TRUE(QFile::remove(path));
    if (!broken.contents.isEmpty()) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(broken.contents);
    }
    window->show();

    const QList<MessageRequest> shownBoxes = boxes.messages();
    // Exactly one box: a single failed showing must not report the same trouble again for each
    // thing it reads.
    ASSERT_EQ(shownBoxes.size(), 1);
    EXPECT_EQ(shownBoxes[0].icon, BoxIcon::Stop);
    EXPECT_EQ(shownBoxes[0].caption, QStringLiteral("コルベラ"));
    EXPECT_TRUE(shownBoxes[0].text.contains(QString::fromUtf8(broken.name)))
        << shownBoxes[0].text.toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window.bookNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The old book names stay, but rows from the earlier showing must not remain beside them.
    EXPECT_EQ(window.model()->rowCount(), 0);
  }
}

// The object name becomes the end of the test's name, as in RowsCannotBeChanged/FormScore.
// GoogleTest allows only letters, digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(BothReports, ResultReportTest, ::testing::Values(kRanking, kPerUser),
                         [](const auto& info) { return std::string(info.param.objectName); });

// Sort orders differ between the two windows.
class ReportOrderTest : public ::testing::Test {
 protected:
  // Stored so that neither the order of entry nor the user ids match an expected order: suzuki is
  // registered before abe, and rates and dates are mixed.
  void SetUp() override {
    const qint64 suzuki = folder.addUser(QStringLiteral("suzuki"));
    const qint64 abe = folder.addUser(QStringLiteral("abe"));
    folder.addResult(suzuki, QStringLiteral("本"), 50, at(3));
    folder.addResult(abe, QStringLiteral("本"), 90.5, at(4));
    folder.addResult(suzuki, QStringLiteral("本"), 100, at(1));
    folder.addResult(abe, QStringLiteral("本"), 20, at(2));
    // 09:30:15 on day 2, an hour before abe's result of that day.
    folder.addResult(suzuki, QStringLiteral("本"), 70, at(2, 9));
  }

  TestDataFolder folder;
  ScriptedDialogs dialogs;
  AppContext ctx{folder.exeFolder(), folder.settingsFile(), dialogs};
};

TEST_F(ReportOrderTest, RankingListsRatesFromHighestToLowest) {
  ReportWindow window(kRanking.make(ctx));
  window->show();
  QList<double> rates;
  for (const ResultRow& row : window.rows()) rates << row.rate;
  // Users are mixed in this order: suzuki, abe, suzuki, suzuki, abe. A grouping by user would
  // break it.
  EXPECT_EQ(rates, (QList<double>{100, 90.5, 70, 50, 20}));
}

TEST_F(ReportOrderTest, PerUserListGroupsEachUsersRowsOldestFirst) {
  ReportWindow window(kPerUser.make(ctx));
  window->show();
  QList<std::pair<QString, QDateTime>> order;
  for (const ResultRow& row : window.rows()) order.append({row.user, row.when});
  const QString abe = QStringLiteral("abe"), suzuki = QStringLiteral("suzuki");
  // abe comes first although registered second, so the names decide and not the ids. Within each
  // user the time decides: suzuki's rates run 100, 70, 50 here by date alone, while abe's 20
  // stands before 90.5, which rules out an order by rate.
  const QList<std::pair<QString, QDateTime>> expected{
      {abe, at(2)}, {abe, at(4)}, {suzuki, at(1)}, {suzuki, at(2, 9)}, {suzuki, at(3)}};
  EXPECT_EQ(order, expected);
}

}  // namespace
