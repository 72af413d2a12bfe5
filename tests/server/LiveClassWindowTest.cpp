// "授業の様子" through the real maintenance window on a real server: two
// learners answer and the window follows; a finish shows the rate; the
// chart counts each answer chosen; the banner comes and goes with the
// connection; the table is saved as CSV.
#include <gtest/gtest.h>

#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QChartView>

#include "AppContext.h"
#include "ClassroomFixture.h"
#include "FormM.h"
#include "LiveClassHelpers.h"
#include "LiveClassListener.h"
#include "LiveClassWindow.h"
#include "PgConnection.h"

namespace {

// Drives the real maintenance form and the live window it opens, finding widgets by object name
// and reading the table, chart and banner as a user sees them. One test opens the form with no
// server set; the other sets the teacher's connection, lets learners answer on their own logins
// and waits for the window to follow. Its stages share one window and one running tally, so a
// later count such as the 5 answers after the lost connection depends on every answer given before
// it.
const QString kBook = QStringLiteral("理科");

// The context and the form are optionals so that a test can prepare the server and its settings
// first and build both afterwards.
class LiveWindowTest : public ClassroomTest {
 protected:
  // Call setServer before this when the test needs a server: the form is built here, and its live
  // button is checked straight afterwards.
  void openMaintenance() {
    ctx.emplace(folder.exeFolder(), folder.settingsFile(), dialogs);
    form.emplace(*ctx, nullptr, nullptr, nullptr);
    form->show();
  }
  QPushButton* liveButton() const {
    return form->findChild<QPushButton*>(QStringLiteral("ButtonLive"));
  }
  void TearDown() override {
    // The form was built on *ctx, so it goes first; both go before the base class tears down the
    // folder and dialogs the context was given.
    form.reset();
    ctx.reset();
    ClassroomTest::TearDown();
  }

  // The learner table's text at the row of `name`; empty when not shown.
  QStringList rowOf(LiveClassWindow* window, const QString& name) const {
    const QAbstractItemModel* model =
        window->findChild<QTableView*>(QStringLiteral("GridLearners"))->model();
    for (int r = 0; r < model->rowCount(); ++r) {
      if (model->index(r, 0).data().toString() != name) continue;
      QStringList cells;
      for (int c = 0; c < model->columnCount(); ++c) cells << model->index(r, c).data().toString();
      return cells;
    }
    // Callers read cells with value(n), which gives an empty string on an empty list, so a wait
    // for a row that is not there yet simply goes on.
    return {};
  }

  std::optional<AppContext> ctx;
  // Declared after ctx, so it is also destroyed first if TearDown did not reset it.
  std::optional<TFormM> form;
};

TEST_F(LiveWindowTest, WithoutAServerTheButtonIsBelowTheOthersAndDisabledWithAReason) {
  openMaintenance();
  QPushButton* button = liveButton();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), QStringLiteral("授業の様子"));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(button->toolTip().contains(QStringLiteral("TeacherConnection")))
      << button->toolTip().toStdString();
  const auto* check = form->findChild<QCheckBox*>(QStringLiteral("CheckTest"));
  // Qt's bottom() is the last pixel row inside the widget, so a greater top() means the two do not
  // overlap at all.
  EXPECT_GT(button->geometry().top(), check->geometry().bottom());
  EXPECT_GE(form->height(), button->geometry().bottom());
}

TEST_F(LiveWindowTest, FollowsTwoLearnersLiveAndKeepsCountAcrossALostConnection) {
  // A second book makes the choice in the combo box matter and gives 次郎 a quiz that must stay out
  // of the table.
  ClassroomClient(teacher_).publishBook(QStringLiteral("国語"), liveBook(2));
  ClassroomClient(teacher_).publishBook(kBook, liveBook(3));
  setServer(QStringLiteral("TeacherConnection"), teacher_);
  openMaintenance();
  ASSERT_TRUE(liveButton()->isEnabled());
  QTest::mouseClick(liveButton(), Qt::LeftButton);
  auto* window = form->findChild<LiveClassWindow*>();
  ASSERT_TRUE(window && window->isVisible());
  auto* books = window->findChild<QComboBox*>(QStringLiteral("ComboBook"));
  ASSERT_EQ(books->count(), 2);
  books->setCurrentIndex(books->findText(kBook));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("授業の様子: 理科"));
  const auto* start = window->findChild<QDateTimeEdit*>(QStringLiteral("EditStart"));
  EXPECT_LE(std::abs(start->dateTime().secsTo(QDateTime::currentDateTime())), 5);
  // Checked without waiting, so the listener must be connected by the time setCurrentIndex
  // returns.
  ASSERT_TRUE(window->listener() && window->listener()->connected());

  LiveLearner hanako(learner_, QStringLiteral("花子"), kBook);
  LiveLearner taro(learner2_, QStringLiteral("太郎"), kBook);
  LiveLearner other(learner2_, QStringLiteral("次郎"), QStringLiteral("国語"));
  other.answer("正");
  // Wrong answers raise the progress but not the right count: 花子 goes 1, 1, 2 right over her three
  // questions, while 太郎 stays at 0 after one.
  const struct {
    LiveLearner* learner;
    QString name;
    const char* choice;
    QString progress;
    QString right;
  } steps[] = {
      {&hanako, QStringLiteral("花子"), "正", QStringLiteral("1 / 3"), QStringLiteral("1")},
      {&taro, QStringLiteral("太郎"), "誤2", QStringLiteral("1 / 3"), QStringLiteral("0")},
      {&hanako, QStringLiteral("花子"), "誤2", QStringLiteral("2 / 3"), QStringLiteral("1")},
      {&hanako, QStringLiteral("花子"), "正", QStringLiteral("3 / 3"), QStringLiteral("2")},
  };
  for (const auto& step : steps) {
    step.learner->answer(step.choice);
    ASSERT_GE(runUntil([&] { return rowOf(window, step.name).value(1) == step.progress; }), 0)
        << step.name.toStdString() << " " << step.progress.toStdString();
    // Read without another wait: the right count has to change together with the progress.
    EXPECT_EQ(rowOf(window, step.name).value(2), step.right);
  }
  EXPECT_TRUE(rowOf(window, QStringLiteral("次郎")).isEmpty());  // another book

  hanako.client.finish(hanako.quiz.token);
  ASSERT_GE(runUntil([&] { return rowOf(window, QStringLiteral("花子")).value(3) == "終了"; }), 0);
  EXPECT_EQ(rowOf(window, QStringLiteral("花子")).value(4), QStringLiteral("66.7"));
  EXPECT_TRUE(rowOf(window, QStringLiteral("太郎")).value(4).isEmpty());

  // The chart: per question, right, 誤答1, 誤答2 as chosen.
  const auto* chart = window->findChild<QChartView*>(QStringLiteral("ChartQuestions"));
  ASSERT_EQ(chart->chart()->series().size(), 1);
  const auto* bars = qobject_cast<QBarSeries*>(chart->chart()->series()[0]);
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->count(), 3);
  // One list per bar set, one number per question. Question 1 had 花子 right and 太郎 on 誤2, question
  // 2 had 花子 on 誤2, question 3 had her right; nobody chose 誤1, so the middle set is all zero.
  const QList<QList<qreal>> counts = {{1, 0, 1}, {0, 0, 0}, {1, 1, 0}};
  for (int set = 0; set < 3; ++set)
    for (int q = 0; q < 3; ++q)
      EXPECT_EQ(bars->barSets()[set]->at(q), counts[set][q]) << set << " " << q;

  // Idle past the set time: 太郎 is tinted, 花子 (finished) is not.
  window->findChild<QSpinBox*>(QStringLiteral("SpinIdle"))->setValue(0);
  const QAbstractItemModel* model =
      window->findChild<QTableView*>(QStringLiteral("GridLearners"))->model();
  const auto tinted = [&](const QString& name) {
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->index(r, 0).data().toString() == name)
        return model->index(r, 0).data(Qt::BackgroundRole).isValid();
    return false;
  };
  // No answer arrives during this wait, so the tint must come from the new limit and the passing
  // of time alone.
  ASSERT_GE(runUntil([&] { return tinted(QStringLiteral("太郎")); }, 4000), 0);
  EXPECT_FALSE(tinted(QStringLiteral("花子")));

  // The connection is cut: the banner says so; what is answered meanwhile
  // is shown once it is back, and nothing is counted twice.
  auto* banner = window->findChild<QLabel*>(QStringLiteral("LabelBanner"));
  EXPECT_FALSE(banner->isVisible());
  // Ends the teacher's sessions from the server's side, in this test's database only. The escaped
  // underscore matches literally; unescaped, LIKE would take it for any one character.
  PgConnection(admin_).exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
      " WHERE datname = current_database() AND usename LIKE 'teacher\\_%'");
  ASSERT_GE(runUntil([&] { return banner->isVisible(); }), 0);
  EXPECT_TRUE(banner->text().startsWith(QStringLiteral("教室のサーバーとの接続が切れました。")))
      << banner->text().toStdString();
  taro.answer("正");
  ASSERT_GE(runUntil([&] { return !banner->isVisible(); }), 0);
  // Waited for separately, since the banner may go before the missed answer has reached the table.
  ASSERT_GE(runUntil([&] { return rowOf(window, QStringLiteral("太郎")).value(1) == "2 / 3"; }), 0);
  EXPECT_EQ(rowOf(window, QStringLiteral("太郎")).value(2), QStringLiteral("1"));
  EXPECT_EQ(rowOf(window, QStringLiteral("花子")).value(1), QStringLiteral("3 / 3"));
  // 花子's three and 太郎's two; 次郎's answer belongs to the other book. Counting again what is reread
  // after the reconnection would give more.
  EXPECT_EQ(window->listener()->state().answerCount(), 5);

  // "CSVで保存..." writes the table as shown.
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("live.csv"));
  // Set before the click, because the file is opened right after it and the path must be known by
  // then.
  dialogs.answerSaveFile(path, 0);
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ButtonCsv")), Qt::LeftButton);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The first three bytes, the length of a UTF-8 byte order mark, are dropped so that the header
  // compares equal; the line end after the last row adds no empty line.
  const QStringList lines =
      QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("名前,問題,正解数,終了,正解率,最後の解答から(秒)"));
  // Looked up anywhere in the file, so the row order does not matter. The last field is empty: a
  // finished learner has no seconds running.
  EXPECT_TRUE(lines.contains(QStringLiteral("花子,3 / 3,2,終了,66.7,")))
      << lines.join('|').toStdString();
  // Neither the lost connection nor the saving may raise a message box.
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // Closed, it listens no more.
  window->close();
  // The window is still used here, so closing it must not delete it at once.
  EXPECT_EQ(window->listener(), nullptr);
}

}  // namespace
