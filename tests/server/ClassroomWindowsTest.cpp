// The program in classroom mode, through its real windows: the learner
// chooses a published book, logs in and answers by keys 1, 2 and 3; the
// server judges, computes and stores the result. The teacher publishes from
// the maintenance window and reads the server's results in the reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "ClassroomFixture.h"
#include "DBGrid.h"
#include "FormM.h"
#include "FormScore.h"
#include "FormUser.h"
#include "LearnerHistoryWindow.h"
#include "ModalDriver.h"
#include "PgConnection.h"
#include "QueryModel.h"
#include "QuestionAnalysisWindow.h"
#include "SelectBook.h"
#include "ServerError.h"

namespace {

const QString kEndMessage =
    QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は %1% でした。");

TEST_F(ClassroomTest, LearnerTakesAQuizOnTheServerThroughTheWindows) {
  publish(QStringLiteral("国語"), 2);
  const QList<Classroom::BookRow> rows = publish(QStringLiteral("理科"), 3);
  setServer(QStringLiteral("Connection"), learner_);
  Settings(folder.settingsFile()).setReviewMistakes(true);
  startProgram();

  // No book file is looked at: the learner chooses among the published books.
  EXPECT_EQ(shownBook(), QStringLiteral("問題集を選択してください。"));
  EXPECT_FALSE(mainButton("ButtonStart")->isEnabled());
  QStringList listed;
  ModalDriver::whenShown(QStringLiteral("PublishedBooks"), [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("問題集の選択"));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("BookList"));
    for (int row = 0; row < list->count(); ++row) listed << list->item(row)->text();
    QTest::keyClick(list, Qt::Key_Escape);
  });
  QTest::mouseClick(mainButton("ButtonSelect"), Qt::LeftButton);
  EXPECT_EQ(listed, (QStringList{QStringLiteral("国語 (2 問)"), QStringLiteral("理科 (3 問)")}));
  EXPECT_FALSE(mainButton("ButtonStart")->isEnabled());  // cancelled
  chooseBook(QStringLiteral("理科"));
  EXPECT_EQ(shownBook(), QStringLiteral("理科"));
  ASSERT_TRUE(mainButton("ButtonStart")->isEnabled());

  QStringList shown;
  QList<ServerFeedback> feedback;
  QStringList reviewed;
  ModalDriver::whenShown(
      QStringLiteral("FormReview"),
      [&](QWidget* review) {
        const auto* list = review->findChild<QTableWidget*>(QStringLiteral("ReviewList"));
        for (int column = 0; column < list->columnCount(); ++column)
          reviewed << list->item(0, column)->text();
        qobject_cast<QDialog*>(review)->reject();
      },
      15000);
  login(QStringLiteral("太郎"), [&](QWidget* formQ) {
    EXPECT_EQ(formQ->windowTitle(), QStringLiteral("理科"));
    for (int place = 1; place <= 3; ++place) {
      shown << formQ->findChild<QLabel*>(QStringLiteral("LabelProgress"))->text() + ' ' +
                   formQ->findChild<QLabel*>(QStringLiteral("LabelQ"))->text();
      const int right = rightButton(place);
      // Right, right, then wrong.
      feedback << pressAnswerKey(formQ, place < 3 ? right : right % 3 + 1);
      if (place == 3) break;
      QTest::qWait(20);  // some time taken for the next answer
    }
  });

  EXPECT_EQ(shown,
            (QStringList{QStringLiteral("1 / 3 理科の問1"), QStringLiteral("2 / 3 理科の問2"),
                         QStringLiteral("3 / 3 理科の問3")}));
  ASSERT_EQ(feedback.size(), 3);
  EXPECT_EQ(feedback[0].verdict, QStringLiteral("正解で～す。"));
  EXPECT_EQ(feedback[1].mark, QStringLiteral("○"));
  EXPECT_EQ(feedback[2].verdict, QStringLiteral("残念！"));
  EXPECT_EQ(feedback[2].mark, QStringLiteral("×"));
  // The mistake is reviewed with the right answer the server revealed.
  ASSERT_FALSE(reviewed.isEmpty());
  EXPECT_TRUE(reviewed.contains(rows[2].correct)) << reviewed.join('|').toStdString();
  EXPECT_EQ(dialogs.messageTexts(), QStringList{kEndMessage.arg(QStringLiteral("66.7"))});

  // On the server: the user, three answers with their times, one result.
  PgConnection admin(admin_);
  const PgResult result = admin.exec(
      "SELECT u.user_name, r.rate, r.book_name FROM korubera.results r"
      " JOIN korubera.users u USING (user_id)");
  ASSERT_EQ(result.rows(), 1);
  EXPECT_EQ(result.text(0, 0), QStringLiteral("太郎"));
  EXPECT_EQ(result.toDouble(0, 1), 66.7);
  EXPECT_EQ(result.text(0, 2), QStringLiteral("理科"));
  EXPECT_EQ(count("SELECT count(*) FROM korubera.answers WHERE seconds > 0"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM korubera.answers WHERE is_right"), 2);
  // Nothing of the quiz in the data folder.
  EXPECT_EQ(folder.rowCount(QStringLiteral("Krecord.DB")), 0);
  EXPECT_EQ(folder.rowCount(QStringLiteral("Kuser.DB")), 0);
  EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("Kanswer.DB"))));
  // Closing the program keeps the book file of the settings as it was.
  dialogs.answerMessage(BoxButton::Yes);
  program->formMenu.close();
  EXPECT_FALSE(program->formMenu.isVisible());
  EXPECT_EQ(Settings(folder.settingsFile()).bookPath(folder.exeFolder()),
            folder.exeFolder() + QStringLiteral("サンプル問題集.kqb"));
}

// A book given as a test: the feedback tells only that the answer was
// recorded, the counts and the explanation stay hidden, the end message
// tells no rate, and no mistakes are reviewed.
TEST_F(ClassroomTest, ATestTellsTheLearnerOnlyThatEachAnswerWasRecorded) {
  publish(QStringLiteral("理科"), 2);
  ClassroomClient(teacher_).openTest(QStringLiteral("理科"));
  setServer(QStringLiteral("Connection"), learner_);
  Settings(folder.settingsFile()).setReviewMistakes(true);
  startProgram();
  chooseBook(QStringLiteral("理科"));

  QList<ServerFeedback> feedback;
  QStringList counts;
  bool explanationShown = false;
  // Any review of mistakes is noted and closed as soon as it shows.
  struct ReviewWatch : QObject {
    bool shown = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show && watched->objectName() == QStringLiteral("FormReview")) {
        shown = true;
        QTimer::singleShot(0, static_cast<QDialog*>(watched), &QDialog::reject);
      }
      return false;
    }
  } reviewWatch;
  qApp->installEventFilter(&reviewWatch);
  login(QStringLiteral("太郎"), [&](QWidget* formQ) {
    for (int place = 1; place <= 2; ++place) {
      // Wrong on purpose: the window must not tell.
      const int wrong = rightButton(place) % 3 + 1;
      ModalDriver::whenShown(QStringLiteral("FormRes"), [&](QWidget* dialog) {
        ServerFeedback told{true, dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                            dialog->findChild<QLabel*>(QStringLiteral("LabelMark"))->text()};
        feedback << told;
        counts << formQ->findChild<QLineEdit*>(QStringLiteral("EditCor"))->text() + '/' +
                      formQ->findChild<QLineEdit*>(QStringLiteral("EditMis"))->text();
        explanationShown |= formQ->findChild<QLabel*>(QStringLiteral("LabelANS"))->isVisible();
        QTest::keyClick(dialog, Qt::Key_Return);
      });
      QTest::keyClick(formQ, Qt::Key(Qt::Key_1 + wrong - 1));
    }
  });
  ASSERT_EQ(feedback.size(), 2);
  for (const ServerFeedback& told : feedback) {
    EXPECT_EQ(told.verdict, QStringLiteral("解答を記録しました。"));
    EXPECT_EQ(told.mark, QString());
  }
  EXPECT_EQ(counts, (QStringList{QStringLiteral("－/－"), QStringLiteral("－/－")}));
  EXPECT_FALSE(explanationShown);
  qApp->removeEventFilter(&reviewWatch);
  EXPECT_FALSE(reviewWatch.shown);
  EXPECT_EQ(dialogs.messageTexts(),
            QStringList{QStringLiteral(
                "終わりです。お疲れさま。\n解答を記録しました。結果は先生が公開します。")});
  EXPECT_EQ(count("SELECT count(*) FROM korubera.results WHERE rate = 0"), 1);

  // The same name may not take the test again.
  dialogs.clear();
  login(QStringLiteral("太郎"), [](QWidget*) {});
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].text.startsWith(serverCauseText(ServerCause::TestTaken)))
      << dialogs.messages()[0].text.toStdString();
}

TEST_F(ClassroomTest, LoginOnAnUnreachableServerTellsSoWithinSeconds) {
  // A port where nothing listens.
  setServer(QStringLiteral("Connection"),
            QStringLiteral("host=127.0.0.1 port=1 dbname=x user=y connect_timeout=2"));
  startProgram();
  QElapsedTimer timer;
  timer.start();
  QTest::mouseClick(mainButton("ButtonSelect"), Qt::LeftButton);
  EXPECT_LT(timer.elapsed(), 5000);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].text.startsWith(serverCauseText(ServerCause::Unreachable)))
      << dialogs.messages()[0].text.toStdString();
  // The program goes on.
  EXPECT_TRUE(program->formMenu.isVisible());
  EXPECT_FALSE(mainButton("ButtonStart")->isEnabled());
}

TEST_F(ClassroomTest, AnEmptyPublishedBookIsRefusedAtTheLoginWithTheBooksMessage) {
  ClassroomClient(teacher_).publishBook(QStringLiteral("空"), {});
  setServer(QStringLiteral("Connection"), learner_);
  startProgram();
  chooseBook(QStringLiteral("空"));
  dialogs.answerInput(QStringLiteral("花子"));
  QTest::mouseClick(mainButton("ButtonStart"), Qt::LeftButton);
  EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("問題が作成されていません。")});
  EXPECT_EQ(count("SELECT count(*) FROM korubera.users"), 0);
}

// The maintenance window on a data folder, with the given [Server] keys.
class PublishTest : public ClassroomTest {
 protected:
  // Makes a book named 理科 with `questions` in `subfolder` the current book.
  void useBook(int questions, const QString& subfolder = QStringLiteral(".")) {
    ctx.emplace(folder.exeFolder(), folder.settingsFile(), dialogs);
    const QString path =
        folder.addBook(subfolder + QStringLiteral("/理科.kqb"), sampleQuestions(questions));
    SelectBook(*ctx, nullptr, path);
    ASSERT_TRUE(ctx->book().startEnabled());
    form.emplace(*ctx, nullptr, nullptr, nullptr);
    form->show();
  }
  QPushButton* publishButton() const {
    return form->findChild<QPushButton*>(QStringLiteral("ButtonPublish"));
  }
  QStringList publishedQuestions() const {
    PgConnection admin(admin_);
    const PgResult rows = admin.exec(
        "SELECT \"Question\" FROM korubera_report.\"Questions\" WHERE \"BookName\" = '理科'"
        " ORDER BY \"QuestionID\"");
    QStringList texts;
    for (int row = 0; row < rows.rows(); ++row) texts << rows.text(row, 0);
    return texts;
  }
  void TearDown() override {
    form.reset();
    ClassroomTest::TearDown();
  }

  std::optional<AppContext> ctx;
  std::optional<TFormM> form;
};

TEST_F(PublishTest, PublishesTheCurrentBookAndAsksBeforeReplacingIt) {
  setServer(QStringLiteral("TeacherConnection"), teacher_);
  useBook(3);
  EXPECT_EQ(publishButton()->text(), QStringLiteral("問題集の公開"));
  EXPECT_EQ(publishButton()->geometry(), QRect(56, 376, 137, 33));
  EXPECT_GE(form->height(), 376 + 33);
  ASSERT_TRUE(publishButton()->isEnabled());
  QTest::mouseClick(publishButton(), Qt::LeftButton);
  EXPECT_EQ(dialogs.messageTexts(),
            QStringList{QStringLiteral("問題集「理科」の 3 問を公開しました。")});
  const QStringList first = publishedQuestions();
  EXPECT_EQ(first.size(), 3);

  // The book changed; publishing again asks first. "いいえ" keeps the copy.
  form.reset();
  useBook(2, QStringLiteral("新しい版"));
  dialogs.clear();
  dialogs.answerMessage(BoxButton::No);
  QTest::mouseClick(publishButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages()[0].icon, BoxIcon::Question);
  EXPECT_EQ(dialogs.messages()[0].defaultButton, BoxButton::No);
  EXPECT_EQ(publishedQuestions(), first);

  dialogs.clear();
  dialogs.answerMessage(BoxButton::Yes);
  QTest::mouseClick(publishButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("問題集「理科」の 2 問を公開しました。"));
  EXPECT_EQ(publishedQuestions().size(), 2);
  EXPECT_TRUE(dialogs.scriptUsedUp());
}

// 出題数 and 出題順 set in the maintenance window travel with the published
// book, and the server draws each learner's quiz by them.
TEST_F(PublishTest, PublishingCarriesTheBooksDrawSettings) {
  setServer(QStringLiteral("TeacherConnection"), teacher_);
  useBook(5);
  auto* count = form->findChild<QSpinBox*>(QStringLiteral("SpinDrawCount"));
  auto* order = form->findChild<QComboBox*>(QStringLiteral("ComboDrawOrder"));
  ASSERT_TRUE(count && order);
  QTest::keyClick(count, Qt::Key_Up);
  QTest::keyClick(count, Qt::Key_Up);
  QTest::keyClick(order, Qt::Key_Down);
  QTest::mouseClick(publishButton(), Qt::LeftButton);
  EXPECT_EQ(dialogs.messageTexts(),
            QStringList{QStringLiteral("問題集「理科」の 5 問を公開しました。")});
  PgConnection admin(admin_);
  const PgResult settings = admin.exec(
      "SELECT draw_count, draw_shuffled::text FROM korubera.books WHERE book_name = '理科'");
  ASSERT_EQ(settings.rows(), 1);
  EXPECT_EQ(settings.toInt(0, 0), 2);
  EXPECT_EQ(settings.text(0, 1), QStringLiteral("true"));

  ClassroomClient learner(learner_);
  const qint64 user = learner.registerUser(QStringLiteral("太郎"));
  EXPECT_EQ(learner.startQuiz(user, QStringLiteral("理科")).questionCount, 2);
}

// "テストとして出題" beside the publish button, "テストの締め切り" beside it,
// both below the other buttons.
TEST_F(PublishTest, PublishesAsATestAndClosesTheTestAfterAsking) {
  setServer(QStringLiteral("TeacherConnection"), teacher_);
  useBook(2);
  auto* check = form->findChild<QCheckBox*>(QStringLiteral("CheckTest"));
  auto* close = form->findChild<QPushButton*>(QStringLiteral("ButtonCloseTest"));
  ASSERT_TRUE(check && close);
  EXPECT_EQ(check->text(), QStringLiteral("テストとして出題"));
  EXPECT_EQ(close->text(), QStringLiteral("テストの締め切り"));
  EXPECT_EQ(close->geometry(), QRect(248, 376, 137, 33));
  EXPECT_GE(check->geometry().top(), 376 + 33);
  EXPECT_GE(form->height(), check->geometry().bottom());
  EXPECT_TRUE(check->isEnabled() && close->isEnabled());

  check->setChecked(true);
  QTest::mouseClick(publishButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].text.startsWith(
      QStringLiteral("問題集「理科」の 2 問を公開しました。\nテストとして出題しました。")));
  EXPECT_TRUE(ClassroomClient(teacher_).testOpen(QStringLiteral("理科")));

  // "いいえ" leaves it open; "はい" closes it.
  dialogs.clear();
  dialogs.answerMessage(BoxButton::No);
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages()[0].defaultButton, BoxButton::No);
  EXPECT_TRUE(ClassroomClient(teacher_).testOpen(QStringLiteral("理科")));
  dialogs.clear();
  dialogs.answerMessage(BoxButton::Yes);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(dialogs.messageTexts().value(1),
            QStringLiteral("問題集「理科」のテストを締め切りました (結果 0 件)。"));
  EXPECT_FALSE(ClassroomClient(teacher_).testOpen(QStringLiteral("理科")));
  // Nothing open to close.
  dialogs.clear();
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(dialogs.messageTexts(),
            QStringList{QStringLiteral("問題集「理科」はテストとして出題されていません。")});
  EXPECT_TRUE(dialogs.scriptUsedUp());
}

TEST_F(PublishTest, TheServerRefusesALearnersLoginEvenInMaintenance) {
  setServer(QStringLiteral("Connection"), learner_);
  useBook(2);
  ASSERT_TRUE(publishButton()->isEnabled());
  QTest::mouseClick(publishButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages()[0].icon, BoxIcon::Stop);
  EXPECT_TRUE(dialogs.messages()[0].text.startsWith(serverCauseText(ServerCause::PermissionDenied)))
      << dialogs.messages()[0].text.toStdString();
  EXPECT_TRUE(publishedQuestions().isEmpty());
}

TEST_F(PublishTest, ATeacherConnectionHoldingAPasswordIsRefusedWithoutShowingIt) {
  setServer(QStringLiteral("TeacherConnection"), teacher_ + QStringLiteral(" password=geheim42"));
  useBook(2);
  QTest::mouseClick(publishButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(
      dialogs.messages()[0].text.startsWith(serverCauseText(ServerCause::BadConnectionString)));
  EXPECT_FALSE(dialogs.messages()[0].text.contains(QStringLiteral("geheim42")));
  EXPECT_TRUE(publishedQuestions().isEmpty());
}

TEST_F(PublishTest, WithoutAServerTheButtonIsDisabledAndSaysWhy) {
  useBook(1);
  EXPECT_FALSE(publishButton()->isEnabled());
  EXPECT_FALSE(publishButton()->toolTip().isEmpty());
}

// The two reports read the server's results, in the same columns.
TEST_F(ClassroomTest, ReportsReadTheServersResults) {
  publish(QStringLiteral("理科"), 2);
  publish(QStringLiteral("国語"), 1);
  ClassroomClient learner(learner_);
  const auto takeQuiz = [&](const QString& name, const QString& book, int rightAnswers) {
    const Classroom::QuizStart quiz = learner.startQuiz(learner.registerUser(name), book);
    for (int place = 1; place <= quiz.questionCount; ++place) {
      const int right = rightButton(place);
      learner.answer(quiz.token, place, place <= rightAnswers ? right : right % 3 + 1, 1.0);
    }
    learner.finish(quiz.token);
  };
  takeQuiz(QStringLiteral("佐藤"), QStringLiteral("理科"), 1);
  takeQuiz(QStringLiteral("鈴木"), QStringLiteral("理科"), 2);
  takeQuiz(QStringLiteral("佐藤"), QStringLiteral("国語"), 1);
  setServer(QStringLiteral("TeacherConnection"), teacher_);
  AppContext ctx(folder.exeFolder(), folder.settingsFile(), dialogs);
  folder.addResult(1, QStringLiteral("ローカル"), 10, QDateTime::currentDateTime());

  const auto read = [](ResultReport& window) {
    window.show();
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    QStringList seen;
    for (int i = 0; i < combo->count(); ++i) seen << combo->itemText(i);
    QueryModel* model = window.findChild<DBGrid*>(QStringLiteral("DBGrid1"))->queryModel();
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model->columnCount(); ++column)
        if (model->column(column).visible)
          cells << model->data(model->index(row, column)).toString();
      seen << cells.mid(0, 2).join(' ');  // user and rate; the date is now
    }
    window.hide();
    return seen;
  };
  TFormScore byRate(ctx);
  EXPECT_EQ(read(byRate), (QStringList{QStringLiteral("国語"), QStringLiteral("理科"),
                                       QStringLiteral("佐藤 100")}));
  auto* combo = byRate.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
  byRate.show();
  combo->setCurrentIndex(1);
  QueryModel* model = byRate.findChild<DBGrid*>(QStringLiteral("DBGrid1"))->queryModel();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("鈴木"));
  EXPECT_EQ(model->data(model->index(1, 1)).toString(), QStringLiteral("佐藤"));
  EXPECT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("50"));
  EXPECT_FALSE(model->data(model->index(1, 3)).toString().isEmpty());
  byRate.hide();
  TFormUser byUser(ctx);
  EXPECT_EQ(read(byUser).mid(0, 2), (QStringList{QStringLiteral("国語"), QStringLiteral("理科")}));
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
}

// The question analysis and a learner's history read the server's answers
// and results through the same windows; a quiz left unfinished counts for
// neither.
TEST_F(ClassroomTest, AnalysisAndHistoryReadTheServersAnswers) {
  publish(QStringLiteral("理科"), 3);
  ClassroomClient learner(learner_);
  // Which places each learner answers rightly.
  const auto takeQuiz = [&](const QString& name, QList<bool> rightly, bool finish) {
    const Classroom::QuizStart quiz =
        learner.startQuiz(learner.registerUser(name), QStringLiteral("理科"));
    for (int place = 1; place <= rightly.size(); ++place) {
      const int right = rightButton(place);
      learner.answer(quiz.token, place, rightly[place - 1] ? right : right % 3 + 1, 2.0);
    }
    if (finish) learner.finish(quiz.token);
  };
  takeQuiz(QStringLiteral("佐藤"), {true, false, true}, true);
  takeQuiz(QStringLiteral("鈴木"), {true, true, true}, true);
  takeQuiz(QStringLiteral("鈴木"), {false}, false);  // left after one answer
  setServer(QStringLiteral("TeacherConnection"), teacher_);
  AppContext ctx(folder.exeFolder(), folder.settingsFile(), dialogs);

  QuestionAnalysisWindow analysis(ctx, nullptr);
  analysis.show();
  auto* books = analysis.findChild<QComboBox*>(QStringLiteral("ComboBook"));
  ASSERT_EQ(books->count(), 1);
  EXPECT_EQ(books->itemText(0), QStringLiteral("理科"));
  EXPECT_EQ(analysis.stats().quizzes, 2);
  ASSERT_EQ(analysis.stats().questions.size(), 3);
  const ItemAnalysis::QuestionStats& second = analysis.stats().questions[1];
  EXPECT_EQ(second.question, QStringLiteral("理科の問2"));
  EXPECT_EQ(second.answers, 2);
  EXPECT_EQ(second.right, 1);
  EXPECT_EQ(second.firstWrong, 1);  // the button after the right one carries Mistake1
  // 今日の予想正答率 is the server's, replayed where the answers are (every
  // learner's, reviews included), not one made of the finished quizzes.
  const QHash<qint64, double> recall =
      ClassroomClient(teacher_).questionRecall(QStringLiteral("理科"), QDate::currentDate());
  ASSERT_EQ(recall.size(), 3);
  for (const ItemAnalysis::QuestionStats& q : analysis.stats().questions) {
    SCOPED_TRACE(q.questionId);
    ASSERT_TRUE(q.meanRetrievability);
    EXPECT_DOUBLE_EQ(*q.meanRetrievability, recall.value(q.questionId));
  }
  analysis.hide();

  LearnerHistoryWindow history(ctx);
  history.show();
  auto* users = history.findChild<QComboBox*>(QStringLiteral("ComboUser"));
  ASSERT_EQ(users->count(), 2);
  EXPECT_EQ(users->itemText(0), QStringLiteral("佐藤"));
  auto* grid = history.findChild<DBGrid*>(QStringLiteral("GridResults"));
  ASSERT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(history.chartLines().value(QStringLiteral("理科")).size(), 1);
  EXPECT_DOUBLE_EQ(history.chartLines().value(QStringLiteral("理科"))[0].y(), 66.7);
  grid->setCurrentIndex(grid->model()->index(0, 1));
  QStringList verdicts;
  ModalDriver::whenShown(QStringLiteral("FormQuizAnswers"), [&](QWidget* window) {
    const auto* answers = window->findChild<QTableWidget*>(QStringLiteral("GridAnswers"));
    for (int row = 0; row < answers->rowCount(); ++row)
      verdicts << answers->item(row, 1)->text() + ' ' + answers->item(row, 3)->text();
    qobject_cast<QDialog*>(window)->reject();
  });
  QTest::mouseClick(history.findChild<QPushButton*>(QStringLiteral("ButtonAnswers")),
                    Qt::LeftButton);
  EXPECT_EQ(verdicts, (QStringList{QStringLiteral("理科の問1 ○"), QStringLiteral("理科の問2 ×"),
                                   QStringLiteral("理科の問3 ○")}));
  history.hide();
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
}

TEST_F(ClassroomTest, AResultMovedInFromADataFolderHasNoAnswersToShow) {
  PgConnection admin(admin_);
  admin.exec(
      "SELECT * FROM korubera.import_folder('[{\"UserName\": \"古川\"}]'::jsonb,"
      " '[{\"UserName\": \"古川\", \"BookName\": \"昔の本\", \"Rate\": 40,"
      " \"EDate\": \"2020-04-01T10:00:00+09:00\"}]'::jsonb)");
  setServer(QStringLiteral("TeacherConnection"), teacher_);
  AppContext ctx(folder.exeFolder(), folder.settingsFile(), dialogs);
  LearnerHistoryWindow history(ctx);
  history.show();
  auto* grid = history.findChild<DBGrid*>(QStringLiteral("GridResults"));
  ASSERT_EQ(grid->model()->rowCount(), 1);
  grid->setCurrentIndex(grid->model()->index(0, 1));
  QTest::mouseClick(history.findChild<QPushButton*>(QStringLiteral("ButtonAnswers")),
                    Qt::LeftButton);
  EXPECT_EQ(dialogs.messageTexts(),
            QStringList{QStringLiteral("この結果の解答は記録されていません。")});
  history.hide();
}

}  // namespace
