/*
 * Runs the maintenance, analysis and history windows against a temporary data folder, with dialogs
 * answered from a script. The fixture selects a three-question book before each test, then a test
 * adds users and results, opens a window, finds its widgets by object name and checks what they
 * show. Data goes in before a window is constructed, and a dialog answer or a ModalDriver handler
 * is set before the click that needs it, because modal windows hold up the calling code until they
 * close. Printing and CSV export are checked by reading back the files they write.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "../store/QStringPrinter.h"
#include "AppContext.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "FormEdit.h"
#include "FormM.h"
#include "LearnerHistoryWindow.h"
#include "LearnerMemory.h"
#include "ModalDriver.h"
#include "QueryModel.h"
#include "QuestionAnalysisWindow.h"
#include "ResultStore.h"
#include "ScriptedDialogs.h"
#include "SelectBook.h"
#include "TSession.h"
#include "TestDataFolder.h"

// The maintenance window's two new buttons, the question analysis window and
// a learner's history, driven as a teacher would.
namespace {

// Every time lies in June 2024 at 5 minutes and 9 seconds past the hour, so a column that dropped
// the minutes or seconds would show up: at(2, 0) must appear as 2024/06/02 00:05:09.
QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2024, 6, day), QTime(hour, 5, 9)); }

// Each test gets a fresh folder, context and dialog script, so results stored by one test can't
// reach another.
class TeacherWindowsTest : public ::testing::Test {
 protected:
  // The book has to be selected before any window is made, since the analysis window preselects
  // the context's current book. The fatal assertion stops a test whose book did not load.
  void SetUp() override {
    book = folder.addBook(QStringLiteral("books/理科.kqb"), sampleQuestions(3));
    SelectBook(ctx, nullptr, book);
    ASSERT_TRUE(ctx.book().startEnabled());
  }
  // Closes windows a failed test may have left open, then fails the test if a scripted dialog
  // answer was never asked for.
  void TearDown() override {
    ModalDriver::closeAll();
    EXPECT_TRUE(dialogs.scriptUsedUp());
  }

  // Searches the whole widget tree below the window. The check inside is non-fatal because a fatal
  // gtest assertion can't be used in a function that returns a value, so a missing widget is
  // reported by name and null is returned.
  template <typename T>
  static T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static QStringList items(QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }

  // The order of these members matters: ctx is built from the folder's paths and keeps company
  // with dialogs, so both must be declared before it, and they are destroyed after it.
  TestDataFolder folder;
  ScriptedDialogs dialogs;
  AppContext ctx{folder.exeFolder(), folder.settingsFile(), dialogs};
  QString book;
};

TEST_F(TeacherWindowsTest, MaintenanceWindowGrowsForTwoButtonsBelowTheOthers) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  form.show();
  // One expected button: object name, caption, and position and size relative to its parent.
  struct Placed {
    const char* name;
    const char* text;
    QRect geometry;
  };
  // Two columns at x 56 and 248. The last two rows are the new buttons, placed at y 328.
  const Placed buttons[] = {
      {"ButtonScore", "得点順集計", {56, 104, 137, 33}},
      {"ButtonUser", "ユーザー別集計", {56, 168, 137, 33}},
      {"ButtonNew", "新規作成", {248, 104, 137, 33}},
      {"ButtonEdit", "編集", {248, 168, 137, 33}},
      {"ButtonAnalysis", "問題別分析", {56, 328, 137, 33}},
      {"ButtonHistory", "個人別履歴", {248, 328, 137, 33}},
  };
  for (const Placed& b : buttons) {
    auto* button = child<QPushButton>(&form, b.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
    EXPECT_EQ(button->geometry(), b.geometry) << b.name;
    // QRect's bottom() is top + height - 1, so the new buttons end at 328 + 33 - 1 = 360 and the
    // form must be at least that high.
    EXPECT_LE(button->geometry().bottom(), form.height()) << b.name << " inside the window";
  }
  auto* check = child<QPushButton>(&form, "ButtonCheck");
  EXPECT_LT(check->geometry().bottom(), 328) << "the new buttons are below the others";
  // Tab order has to follow the layout: from the check button to the analysis, then to the
  // history.
  EXPECT_EQ(check->nextInFocusChain(), child<QWidget>(&form, "ButtonAnalysis"));
  EXPECT_EQ(child<QWidget>(&form, "ButtonAnalysis")->nextInFocusChain(),
            child<QWidget>(&form, "ButtonHistory"));
}

TEST_F(TeacherWindowsTest, ButtonsOpenTheAnalysisAndTheHistoryModally) {
  TFormM form(ctx, nullptr, nullptr, nullptr);
  QStringList opened;
  // Each handler registers the one for the next window before clicking the button that opens it,
  // because the click does not return while that window is open. The outermost is registered
  // before exec() for the same reason.
  ModalDriver::whenShown(QStringLiteral("FormM"), [&](QWidget* maintenance) {
    ModalDriver::whenShown(QStringLiteral("FormAnalysis"), [&](QWidget* analysis) {
      opened << analysis->windowTitle();
      ModalDriver::whenShown(QStringLiteral("FormHistory"), [&](QWidget* history) {
        opened << history->windowTitle();
        history->close();
        maintenance->close();
      });
      // The analysis is closed before the history button is clicked, so the history opens from the
      // maintenance window and not from behind another modal window.
      analysis->close();
      QTest::mouseClick(child<QPushButton>(maintenance, "ButtonHistory"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(maintenance, "ButtonAnalysis"), Qt::LeftButton);
  });
  form.exec();
  // The titles also prove the order of opening. The history's title has no name after it here
  // because the folder has no users.
  EXPECT_EQ(opened,
            (QStringList{QStringLiteral("問題別分析: 理科"), QStringLiteral("個人別履歴")}));
}

TEST_F(TeacherWindowsTest, AnalysisListsBooksWithResultsAndTheCurrentBookAndItsQuestions) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  // Neither result belongs to the selected book, so the list has to combine books that have
  // results with the current one, which has none.
  folder.addResult(user, QStringLiteral("歴史"), 50, at(1));
  folder.addResult(user, QStringLiteral("地理"), 70, at(2));
  QuestionAnalysisWindow window(ctx, nullptr);
  window.show();

  auto* combo = child<QComboBox>(&window, "ComboBook");
  // 歴史 was stored first but is expected second, so the list does not follow the order of storing.
  EXPECT_EQ(items(combo),
            (QStringList{QStringLiteral("地理"), QStringLiteral("歴史"), QStringLiteral("理科")}));
  EXPECT_EQ(combo->currentText(), QStringLiteral("理科"));
  auto* grid = child<QTableView>(&window, "GridQuestions");
  ASSERT_EQ(grid->model()->rowCount(), 3);
  // Column 1 holds the question's text and column 2 the number of answers, which is 0 and not
  // blank for a question nobody has answered.
  EXPECT_EQ(grid->model()->index(0, 1).data().toString(), sampleQuestions(3)[0].question);
  EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("0"));
  const QString summary = child<QLabel>(&window, "LabelSummary")->text();
  EXPECT_TRUE(summary.contains(QStringLiteral("解答の記録がありません"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral("解答した回: 0"))) << summary.toStdString();

  // Another book: its questions are known only from its answers.
  combo->setCurrentText(QStringLiteral("歴史"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("問題別分析: 歴史"));
  // 歴史 has a result but no kept answers, so there is nothing to list, and that must not raise a
  // message.
  EXPECT_EQ(grid->model()->rowCount(), 0);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(TeacherWindowsTest, DoubleClickOpensTheQuestionInTheEditorOnlyForTheCurrentBook) {
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(user, QStringLiteral("歴史"), 50, at(1));
  TFormEdit editor(ctx);
  QuestionAnalysisWindow window(ctx, &editor);
  window.show();
  auto* grid = child<QTableView>(&window, "GridQuestions");
  ASSERT_EQ(grid->model()->rowCount(), 3);

  // Filled by the handler while the editor is open. The emit below returns only after the editor
  // has closed, so the value can be checked right after it.
  QString shownId;
  ModalDriver::whenShown(QStringLiteral("FormEdit"), [&](QWidget* opened) {
    shownId = opened->findChild<TDBEdit*>(QStringLiteral("DBEdit1"))->text();
    opened->close();
  });
  // Row index 2 is the third question, whose number is 3. The signal is emitted directly, so no
  // mouse position is involved.
  const QModelIndex third = grid->model()->index(2, 1);
  emit grid->doubleClicked(third);
  EXPECT_EQ(shownId, QStringLiteral("3"));

  // The editor opens on the first row again the next time.
  ModalDriver::whenShown(QStringLiteral("FormEdit"), [&](QWidget* opened) {
    shownId = opened->findChild<TDBEdit*>(QStringLiteral("DBEdit1"))->text();
    opened->close();
  });
  // Opened without the analysis window this time, to show that the jump to question 3 applied to
  // that one opening only.
  editor.exec();
  EXPECT_EQ(shownId, QStringLiteral("1"));

  // The book switched to has no rows, so index(0, 0) is invalid, and no handler is waiting for an
  // editor.
  child<QComboBox>(&window, "ComboBook")->setCurrentText(QStringLiteral("歴史"));
  // No rows: a double click on nothing opens nothing.
  emit grid->doubleClicked(grid->model()->index(0, 0));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(TeacherWindowsTest, HistoryShowsAUsersResultsOldestFirstAndOneChartLinePerBook) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  const qint64 suzuki = folder.addUser(QStringLiteral("鈴木"));
  // Stored as day 3, day 1, day 2, so the expected order can only come from sorting by time. The
  // other learner's result must stay out of the rows and the chart.
  folder.addResult(sato, QStringLiteral("歴史"), 60, at(3));
  folder.addResult(sato, QStringLiteral("歴史"), 40, at(1));
  folder.addResult(sato, QStringLiteral("地理"), 100, at(2, 0));
  folder.addResult(suzuki, QStringLiteral("歴史"), 90, at(1));
  LearnerHistoryWindow window(ctx);
  window.show();

  auto* combo = child<QComboBox>(&window, "ComboUser");
  EXPECT_EQ(items(combo), (QStringList{QStringLiteral("佐藤"), QStringLiteral("鈴木")}));
  auto* grid = child<DBGrid>(&window, "GridResults");
  // This pointer is used again after the user is changed, so the test also requires the window to
  // refill the same model and not replace it.
  QueryModel* model = grid->queryModel();
  ASSERT_EQ(model->rowCount(), 3);
  QStringList shown;
  // Hidden columns are skipped, so each joined row is what the teacher sees: time, book and rate.
  for (int r = 0; r < 3; ++r) {
    QStringList row;
    for (int c = 0; c < model->columnCount(); ++c)
      if (!grid->isColumnHidden(c)) row << model->index(r, c).data().toString();
    shown << row.join(u'|');
  }
  EXPECT_EQ(shown, (QStringList{QStringLiteral("2024/06/01 10:05:09|歴史|40"),
                                QStringLiteral("2024/06/02 00:05:09|地理|100"),
                                QStringLiteral("2024/06/03 10:05:09|歴史|60")}));
  // One list of points for each book, in order of time, with milliseconds since the epoch as x and
  // the rate as y.
  const QMap<QString, QList<QPointF>> lines = window.chartLines();
  EXPECT_EQ(lines.keys(), (QStringList{QStringLiteral("地理"), QStringLiteral("歴史")}));
  EXPECT_EQ(lines.value(QStringLiteral("歴史")),
            (QList<QPointF>{{double(at(1).toMSecsSinceEpoch()), 40},
                            {double(at(3).toMSecsSinceEpoch()), 60}}));

  // Choosing another user must refresh the grid, the chart and the title together.
  combo->setCurrentText(QStringLiteral("鈴木"));
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_EQ(window.chartLines().value(QStringLiteral("歴史")).size(), 1);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("個人別履歴: 鈴木"));
}

TEST_F(TeacherWindowsTest, HistoryPrintsItsChartAndItsTable) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(sato, QStringLiteral("歴史"), 60, at(3));
  folder.addResult(sato, QStringLiteral("歴史"), 80, at(4));
  LearnerHistoryWindow window(ctx);
  window.show();
  QTemporaryDir out;
  const QString pdf = out.filePath(QStringLiteral("history.pdf"));
  // The path is queued before the click, so the print dialog is answered with a PDF file instead
  // of a printer.
  dialogs.answerPrint(pdf);
  QTest::mouseClick(child<QPushButton>(&window, "ButtonPrint"), Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess images;
  images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  // waitForFinished also returns false when a program could not be started, so a machine without
  // these tools skips the content checks. That the PDF exists has been checked by then.
  if (!images.waitForFinished(30000) || !text.waitForFinished(30000))
    GTEST_SKIP() << "poppler-utils are not installed";
  // A header of two lines, then one line per image (or per part of one, as
  // the printer may cut a large image into strips): the chart is there.
  const QString listed = QString::fromUtf8(images.readAllStandardOutput()).trimmed();
  // Trimming removes the last line break, so two header lines and one image give two breaks, while
  // a page without images gives one and fails.
  EXPECT_GE(listed.count(u'\n'), 2) << listed.toStdString();
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral("ユーザー: 佐藤")));
  EXPECT_TRUE(printed.contains(QStringLiteral("2024/06/04 10:05:09")));
}

TEST_F(TeacherWindowsTest, HistorySaysWhenAResultsAnswersWereNotKept) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(sato, QStringLiteral("歴史"), 60, at(3));
  LearnerHistoryWindow window(ctx);
  window.show();
  auto* grid = child<DBGrid>(&window, "GridResults");
  // The answers button works on the current row, so a row is selected first. Its result was stored
  // without answers, and a message is expected in place of a window.
  grid->setCurrentIndex(grid->queryModel()->index(0, 1));
  QTest::mouseClick(child<QPushButton>(&window, "ButtonAnswers"), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("記録されていません")));
}

TEST_F(TeacherWindowsTest, HistoryAndAnalysisSaveCsv) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  folder.addResult(sato, QStringLiteral("歴史"), 66.7, at(3));
  QTemporaryDir out;
  {
    LearnerHistoryWindow window(ctx);
    window.show();
    // The file name is queued before the click that asks for it. The braces destroy this window
    // before the next one is made.
    dialogs.answerSaveFile(out.filePath(QStringLiteral("history.csv")));
    QTest::mouseClick(child<QPushButton>(&window, "ButtonCsv"), Qt::LeftButton);
  }
  {
    QuestionAnalysisWindow window(ctx, nullptr);
    window.show();
    dialogs.answerSaveFile(out.filePath(QStringLiteral("analysis.csv")));
    QTest::mouseClick(child<QPushButton>(&window, "ButtonCsv"), Qt::LeftButton);
  }
  QFile history(out.filePath(QStringLiteral("history.csv")));
  ASSERT_TRUE(history.open(QIODevice::ReadOnly));
  // The first three bytes, the length of a UTF-8 byte order mark, are cut before comparing. The
  // time is written in ISO form with a T, unlike the grid's slashes.
  EXPECT_EQ(QString::fromUtf8(history.readAll().mid(3)),
            QStringLiteral(
                "ユーザー番号,実施日時,問題集名,正解率\r\n%1,2024-06-03T10:05:09,歴史,66.7\r\n")
                .arg(sato));
  QFile analysis(out.filePath(QStringLiteral("analysis.csv")));
  ASSERT_TRUE(analysis.open(QIODevice::ReadOnly));
  const QStringList lines =
      QString::fromUtf8(analysis.readAll().mid(3)).split(QStringLiteral("\r\n"));
  // A header, three questions and the empty piece after the final line break make 1 + 3 + 1 = 5.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QStringLiteral("問題番号,問題,解答数,正答率(%),今日の予想正答率(%),誤答1,"
                                     "誤答2,識別力,平均秒,変更前,注意"));
  // Without answers the counts are 0, but rates, discrimination and average seconds stay empty,
  // since there is nothing to divide by. The last column is left out of the comparison.
  EXPECT_TRUE(
      lines[1].startsWith(QStringLiteral("1,%1,0,,,0,0,,,0,").arg(sampleQuestions(1)[0].question)))
      << lines[1].toStdString();
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

}  // namespace

TEST_F(TeacherWindowsTest, AnalysisAndHistoryShowTheAnswersKeptWithEachResult) {
  const qint64 sato = folder.addUser(QStringLiteral("佐藤"));
  const QList<TestQuestion> questions = sampleQuestions(3);
  // One right answer of three fits the rate of 33.3. The quiz goes into the same folder that ctx
  // reads, before either window is made.
  FinishedQuiz quiz{sato, QStringLiteral("理科"), 33.3, at(5), {}};
  for (int no = 1; no <= 3; ++no) {
    const TestQuestion& q = questions[no - 1];
    quiz.answers.append({no, no, q.question, q.correct, q.mistake1, q.mistake2,
                         no == 1 ? AnswerKind::Right : AnswerKind::SecondWrong, 2, 1.5});
  }
  TSession session;
  storeFinishedQuiz(session, folder.exeFolder(), quiz, QuizOrigin::JustFinished);

  QuestionAnalysisWindow analysis(ctx, nullptr);
  analysis.show();
  auto* grid = child<QTableView>(&analysis, "GridQuestions");
  ASSERT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("1"));
  EXPECT_TRUE(
      child<QLabel>(&analysis, "LabelSummary")->text().contains(QStringLiteral("解答した回: 1")));
  // Beside the facility, the share expected right today: answered right
  // once, long ago, so by the model's forgetting curve since then.
  EXPECT_EQ(grid->model()->headerData(4, Qt::Horizontal).toString(),
            QStringLiteral("今日の予想正答率(%)"));
  // The expected share depends on the day the test runs, so it is worked out here from the days
  // since 5 June 2024 and the stability after a first Good grade. It is then shown as a percentage
  // with one decimal, 0.5 as 50.0.
  const Fsrs::Model model;
  const double r = model.retrievability(at(5).date().daysTo(QDate::currentDate()),
                                        model.first(Fsrs::Grade::Good).stability);
  EXPECT_EQ(grid->model()->index(0, 4).data().toString(),
            QString::number(Review::chanceRight(r) * 100, 'f', 1));

  LearnerHistoryWindow history(ctx);
  history.show();
  auto* results = child<DBGrid>(&history, "GridResults");
  results->setCurrentIndex(results->queryModel()->index(0, 1));
  // Stays -1 if the answers window never opens, so that case fails the check below instead of
  // passing for an empty table.
  int answerRows = -1;
  ModalDriver::whenShown(QStringLiteral("FormQuizAnswers"), [&](QWidget* window) {
    answerRows = child<QTableWidget>(window, "GridAnswers")->rowCount();
    window->close();
  });
  QTest::mouseClick(child<QPushButton>(&history, "ButtonAnswers"), Qt::LeftButton);
  EXPECT_EQ(answerRows, 3);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(TeacherWindowsTest, HistoryChartShowsTheTimeWhenTheResultsAreDaysApart) {
  // Both cases start on 3 June at 10:05:09. A second result five hours later needs hours and
  // minutes on the axis; one on 3 July needs the year and date instead.
  const struct {
    const char* what;
    QDateTime second;
    QString format;
  } cases[] = {
      {"the same day", at(3, 15), QStringLiteral("MM/dd HH:mm")},
      {"a month later", at(3).addMonths(1), QStringLiteral("yyyy/MM/dd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder and context for each case, because results left from the first would change the
    // time span of the second.
    TestDataFolder own;
    AppContext context{own.exeFolder(), own.settingsFile(), dialogs};
    const qint64 sato = own.addUser(QStringLiteral("佐藤"));
    own.addResult(sato, QStringLiteral("歴史"), 60, at(3));
    own.addResult(sato, QStringLiteral("歴史"), 80, c.second);
    LearnerHistoryWindow window(context);
    window.show();
    auto* view = child<QChartView>(&window, "ChartRates");
    ASSERT_NE(view, nullptr);
    const QList<QAbstractAxis*> axes = view->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(qobject_cast<QDateTimeAxis*>(axes[0])->format(), c.format);
  }
}
