// Every control a quiz taker or an administrator meets has a name and a
// description for a screen reader, read as one reads them: through the
// accessibility interface.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "../store/QStringPrinter.h"
#include "DBNavigator.h"
#include "LearnerHistoryWindow.h"
#include "LocalQuizSource.h"
#include "ModalDriver.h"
#include "Program.h"
#include "ProgramFixture.h"
#include "QtDialogs.h"
#include "QuestionAnalysisWindow.h"
#include "QuizAnswersWindow.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TestDataFolder.h"

namespace {

QString accessible(QWidget* widget, QAccessible::Text text) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(text) : QString();
}
QString nameOf(QWidget* widget) { return accessible(widget, QAccessible::Name); }

// The controls of `window` a person works with: buttons, boxes, lists and
// whatever else takes the keyboard; not those of windows it owns.
QList<QWidget*> controlsOf(QWidget* window) {
  QList<QWidget*> controls;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || widget->objectName().isEmpty() ||
        widget->objectName().startsWith(QLatin1String("qt_")))
      continue;
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QAbstractItemView*>(widget) || (widget->focusPolicy() & Qt::TabFocus))
      controls << widget;
  }
  return controls;
}

// Every control of `window`, and the window itself, has a name and a
// description; returns how many controls were looked at.
int expectDescribed(QWidget* window) {
  SCOPED_TRACE(window->objectName().toStdString());
  EXPECT_FALSE(nameOf(window).isEmpty());
  EXPECT_FALSE(accessible(window, QAccessible::Description).isEmpty());
  const QList<QWidget*> controls = controlsOf(window);
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_FALSE(nameOf(control).isEmpty());
    EXPECT_FALSE(accessible(control, QAccessible::Description).isEmpty());
  }
  return int(controls.size());
}

using Accessibility = ProgramFixture;

TEST_F(Accessibility, TheMainWindowTheMaintenanceWindowTheEditorAndTheReports) {
  QuestionAnalysisWindow analysis(program->ctx, nullptr);
  LearnerHistoryWindow history(program->ctx);
  QuizAnswersWindow answers(dialogs, WriteTarget(program->ctx.exeFolder()));
  const struct {
    const char* what;
    QWidget* window;
    int controls;  // how many there are to describe
  } cases[] = {
      {"main window", &program->formMenu, 4},
      // the book name, thirteen buttons, the check box "テストとして出題",
      // 出題数 and 出題順
      {"maintenance window", &windows().FormM, 1 + 13 + 1 + 2},
      {"editor", &windows().FormEdit, 6 + 1 + TDBNavigator::kButtonCount},
      // the book box and the grid, then saving as CSV and printing
      {"ranking", &windows().FormScore, 2 + 2},
      {"per-user report", &windows().FormUser, 2 + 2},
      {"question analysis", &analysis, 2 + 2},
      {"learner history", &history, 4 + 2},  // the user, the grid, the chart, the answers
      {"a quiz's answers", &answers, 1 + 2},
  };
  for (const auto& w : cases) {
    SCOPED_TRACE(w.what);
    w.window->show();
    EXPECT_EQ(expectDescribed(w.window), w.controls);
    if (w.window != &program->formMenu) w.window->hide();
  }
  // Each says what it is, not only that it is a box or a button.
  EXPECT_EQ(nameOf(program->formMenu.findChild<QWidget*>(QStringLiteral("EditBook"))),
            QStringLiteral("現在選択されている問題集"));
  EXPECT_EQ(nameOf(windows().FormEdit.findChild<QWidget*>(QStringLiteral("DBEdit3"))),
            QStringLiteral("誤答1"));
  EXPECT_EQ(nameOf(windows().FormEdit.findChild<QWidget*>(QStringLiteral("NavPost"))),
            QStringLiteral("レコードの登録"));
}

// A screen reader hears at least what the title says: which book the editor
// holds, which the analysis shows. Names that say more (the feedback's "判定")
// stay.
TEST_F(Accessibility, AWindowSaysNoLessThanItsTitle) {
  const QString book = program->ctx.book().name();
  ASSERT_EQ(book, QStringLiteral("サンプル問題集"));
  auto& editor = windows().FormEdit;
  editor.show();
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("編集:") + book);
  EXPECT_EQ(nameOf(&editor), editor.windowTitle());
  editor.hide();

  QuestionAnalysisWindow analysis(program->ctx, nullptr);
  analysis.show();
  EXPECT_EQ(nameOf(&analysis), analysis.windowTitle());
}

TEST_F(Accessibility, TheLoginBox) {
  QtDialogs real;
  InputRequest request;
  request.caption = QStringLiteral("ログイン");
  request.prompt = QStringLiteral("あなたの名前は？");
  int controls = 0;
  QString editName;
  ModalDriver::whenShown(QStringLiteral("InputBox"), [&](QWidget* box) {
    controls = expectDescribed(box);
    editName = nameOf(box->findChild<QWidget*>(QStringLiteral("InputEdit")));
    QTest::keyClick(box, Qt::Key_Escape);
  });
  real.input(nullptr, request);
  EXPECT_EQ(controls, 3);
  EXPECT_EQ(editName, QStringLiteral("あなたの名前は？"));
}

// The quiz window says the place in the book, the question and each answer;
// the feedback says right or wrong in words and by a mark; the review lists
// the mistakes.
TEST_F(Accessibility, TheQuizTheFeedbackAndTheReview) {
  Settings(folder.settingsFile()).setReviewMistakes(true);
  TFormQ& formQ = windows().FormQ;
  const auto rightButton = [&] {
    return dynamic_cast<const LocalQuizSource*>(formQ.quiz().source())->answerPos();
  };
  const auto control = [](QWidget* window, const char* name) {
    return window->findChild<QWidget*>(QLatin1String(name));
  };
  struct Told {
    QString progress, question;
    QStringList buttons;
    QString verdict, mark, markText;
  };
  QList<Told> told;
  QString reviewList, reviewName;
  int reviewControls = 0;

  dialogs.answerInput(QStringLiteral("山田"));
  ModalDriver::whenShown(QStringLiteral("FormQ"), [&](QWidget*) {
    expectDescribed(&formQ);
    for (int q = 0; q < 2; ++q) {
      Told now;
      now.progress = nameOf(control(&formQ, "LabelProgress"));
      now.question = nameOf(control(&formQ, "LabelQ"));
      for (const char* button : {"Button1", "Button2", "Button3"})
        now.buttons << nameOf(control(&formQ, button));
      ModalDriver::whenShown(QStringLiteral("FormRes"), [&](QWidget* feedback) {
        expectDescribed(feedback);
        now.verdict = nameOf(control(feedback, "Label1"));
        now.mark = nameOf(control(feedback, "LabelMark"));
        now.markText = qobject_cast<QLabel*>(control(feedback, "LabelMark"))->text();
        if (q == 1) {
          ModalDriver::whenShown(QStringLiteral("FormReview"), [&](QWidget* review) {
            reviewControls = expectDescribed(review);
            reviewList = nameOf(control(review, "ReviewList"));
            reviewName = nameOf(review);
            QTest::keyClick(review, Qt::Key_Escape);
          });
        }
        QTest::keyClick(feedback, Qt::Key_Return);
      });
      const int right = rightButton();
      told << now;
      // The first answer is wrong, the second right.
      QTest::keyClick(&formQ, Qt::Key(Qt::Key_1 + (q == 0 ? right % 3 : right - 1)));
      told.last() = now;
    }
  });
  QTest::mouseClick(program->formMenu.findChild<QAbstractButton*>(QStringLiteral("ButtonStart")),
                    Qt::LeftButton);

  const QList<TestQuestion> questions = sampleQuestions(2);
  ASSERT_EQ(told.size(), 2);
  for (int q = 0; q < 2; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(told[q].progress, QStringLiteral("問題 %1 / 2").arg(q + 1));
    EXPECT_EQ(told[q].question, questions[q].question);
    QStringList answers{questions[q].correct, questions[q].mistake1, questions[q].mistake2};
    std::sort(answers.begin(), answers.end());
    QStringList buttons = told[q].buttons;
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, answers) << "each button by its answer";
  }
  EXPECT_EQ(told[0].verdict, QStringLiteral("残念！"));
  EXPECT_EQ(told[0].mark, QStringLiteral("不正解"));
  EXPECT_EQ(told[0].markText, QStringLiteral("×"));
  EXPECT_EQ(told[1].verdict, QStringLiteral("正解で～す。"));
  EXPECT_EQ(told[1].mark, QStringLiteral("正解"));
  EXPECT_EQ(told[1].markText, QStringLiteral("○"));
  EXPECT_EQ(reviewControls, 3);
  EXPECT_EQ(reviewList, QStringLiteral("間違えた問題の一覧"));
  EXPECT_EQ(reviewName, QStringLiteral("間違えた問題の見直し:サンプル問題集"));
}

}  // namespace
