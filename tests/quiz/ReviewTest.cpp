// After the end message, the questions answered wrongly are listed in book
// order; from the list they can be taken again as a practice that stores
// nothing. [Quiz] Review turns the list off.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "AnswerTable.h"
#include "ModalDriver.h"
#include "QuizFixture.h"

namespace {

// arg() replaces %1 only; the percent sign after it stays in the text.
const QString kEndMessage =
    QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は %1% でした。");

// What the review window showed.
struct Review {
  QString title;
  QString heading;
  QList<QStringList> rows;    // question, answer chosen, right answer, explanation
  int tallestRowInLines = 0;  // the tallest row, in lines of its font
  int boxesBefore = 0;        // message boxes shown before it came up
};

// Drives the quiz window with the review turned on for each test. A test registers what to do with
// the review before it gives the answer that ends the round, then compares what was read once
// login() has returned.
class QuizReview : public QuizFixture {
 protected:
  QuizReview() { ctx.settings().setReviewMistakes(true); }

  // When the review comes up: reads it, then closes it by `close` (a button
  // or a key).
  void whenReviewShown(Review& review, std::function<void(QDialog*)> close) {
    // `review` is held by reference and must outlive the showing of the window; `close` is copied,
    // so a temporary lambda will do.
    ModalDriver::whenShown(QStringLiteral("FormReview"), [this, &review, close](QWidget* window) {
      review.title = window->windowTitle();
      review.heading = window->findChild<QLabel*>(QStringLiteral("LabelReview"))->text();
      const auto* list = window->findChild<QTableWidget*>(QStringLiteral("ReviewList"));
      for (int row = 0; row < list->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
          cells << list->item(row, column)->text();
        review.rows << cells;
        // Integer division drops a part line: a row of 50 pixels with a line spacing of 20 counts
        // as 2.
        review.tallestRowInLines = std::max(
            review.tallestRowInLines, list->rowHeight(row) / list->fontMetrics().lineSpacing());
      }
      // Taken while the review is up, so it tells whether the end message came before it, which
      // the final list of messages could not.
      review.boxesBefore = int(dialogs.messages().size());
      // Comes last, because the table has to be read before the window is closed or repeats the
      // questions.
      close(qobject_cast<QDialog*>(window));
    });
  }

  static void press(QDialog* window, const char* button) {
    QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
  }
  static void escape(QDialog* window) {
    // The key goes to the widget with the focus, as a user's would, so this also covers a list
    // that has the keyboard; without a focus the window gets it.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
  }
};

QStringList reviewRow(const TestQuestion& q, const QString& chosen) {
  return {q.question, chosen, q.correct, q.explanation};
}

// Questions 1 and 3 of four are missed, each with a different wrong choice, so the rows show both
// the order and which mistake was chosen. Two right of four make the 50 in the message.
TEST_F(QuizReview, ListsEveryWrongAnswerInBookOrderAfterTheEndMessage) {
  const QList<TestQuestion> questions = sampleQuestions(4);
  useBook(kBookFile, questions);
  Review review;
  bool closedByItself = false;
  login(QStringLiteral("山田"), [&](TFormQ& q) {
    answerWith(AnswerKind::FirstWrong);
    answerWith(AnswerKind::Right);
    answerWith(AnswerKind::SecondWrong);
    // Has to be set up before the fourth answer, which ends the quiz and brings up the review.
    whenReviewShown(review, escape);
    answerWith(AnswerKind::Right);
    closedByItself = !q.isVisible();
  });
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(review.boxesBefore, 1) << "the end message comes first";
  EXPECT_EQ(review.title, QStringLiteral("見直し:算数"));
  EXPECT_EQ(review.heading, QStringLiteral("間違えた問題: 2 問"));
  EXPECT_EQ(review.rows, (QList<QStringList>{reviewRow(questions[0], questions[0].mistake1),
                                             reviewRow(questions[2], questions[2].mistake2)}));
  // Short texts take a line or two once the columns have their width.
  EXPECT_LE(review.tallestRowInLines, 3);
  EXPECT_EQ(dialogs.messageTexts(), QStringList{kEndMessage.arg(QStringLiteral("50"))});
  EXPECT_EQ(results().size(), 1);
  // All four answers are stored, the right ones too, not just those listed in the review.
  EXPECT_EQ(folder.rowCount(AnswerTable::kFileName), 4);
}

// Thirty wrong answers make a list too long for its view, so Page Down has something to scroll.
TEST_F(QuizReview, TheListScrollsByKeyboardAndCloses) {
  constexpr int kQuestions = 30;
  useBook(kBookFile, sampleQuestions(kQuestions));
  int scrolledTo = 0;
  bool listHadTheKeyboard = false;
  login(QStringLiteral("山田"), [&](TFormQ& q) {
    for (int i = 0; i < kQuestions; ++i) {
      // Only the last answer brings up the review, so the handler is registered just before it.
      if (i == kQuestions - 1) {
        ModalDriver::whenShown(QStringLiteral("FormReview"), [&](QWidget* window) {
          auto* list = window->findChild<QTableWidget*>(QStringLiteral("ReviewList"));
          listHadTheKeyboard = window->focusWidget() == list;
          for (int page = 0; page < 3; ++page) QTest::keyClick(list, Qt::Key_PageDown);
          // Read before the button is pressed, while the list is still on screen.
          scrolledTo = list->verticalScrollBar()->value();
          press(qobject_cast<QDialog*>(window), "ButtonClose");
        });
      }
      answerWrong();
    }
    EXPECT_FALSE(q.isVisible());
  });
  EXPECT_TRUE(listHadTheKeyboard);
  EXPECT_GT(scrolledTo, 0);
}

// The quiz has one right of three (33.3 %), missing questions 1 and 3. The practice asks just
// those two and gets one right (50 %), so its own review lists question 3 alone.
TEST_F(QuizReview, RepeatingTheMistakesIsAPracticeThatStoresNothing) {
  const QList<TestQuestion> questions = sampleQuestions(3);
  useBook(kBookFile, questions);
  Review first, second;
  QStringList practice;
  bool closedByItself = false;
  login(QStringLiteral("山田"), [&](TFormQ& q) {
    answerWith(AnswerKind::FirstWrong);
    answerWith(AnswerKind::Right);
    // Pressing ButtonRepeat instead of closing the review is what starts the practice within the
    // same login.
    whenReviewShown(first, [](QDialog* review) { press(review, "ButtonRepeat"); });
    answerWith(AnswerKind::SecondWrong);

    // The window stays and asks the two questions again, arranged anew.
    ASSERT_TRUE(q.isVisible());
    // Records the question, the progress and both counters: "1 / 2 0/0" shows that the counts
    // start again for the practice.
    practice << text("LabelQ") + ' ' + text("LabelProgress") + ' ' + text("EditCor") + '/' +
                    text("EditMis");
    answerWith(AnswerKind::Right);
    practice << text("LabelQ") + ' ' + text("LabelProgress");
    whenReviewShown(second, escape);
    // A different mistake from the one made in the quiz, so the second review must show the
    // practice's choice and not the earlier one.
    answerWith(AnswerKind::FirstWrong);
    closedByItself = !q.isVisible();
  });
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(first.rows.size(), 2);
  EXPECT_EQ(practice, (QStringList{questions[0].question + QStringLiteral(" 1 / 2 0/0"),
                                   questions[2].question + QStringLiteral(" 2 / 2")}));
  EXPECT_EQ(second.rows, QList<QStringList>{reviewRow(questions[2], questions[2].mistake1)});
  EXPECT_EQ(dialogs.messageTexts(),
            (QStringList{kEndMessage.arg(QStringLiteral("33.3")),
                         QStringLiteral("もう一度の練習は終わりです。\nこの練習の正解率は 50% "
                                        "でした。(練習の結果は保存されません)")}));
  // The quiz alone accounts for the one result and the three answers.
  EXPECT_EQ(results().size(), 1) << "the practice stored a result";
  EXPECT_EQ(folder.rowCount(AnswerTable::kFileName), 3) << "the practice stored answers";
}

TEST_F(QuizReview, NoListWhenTurnedOffOrWhenEveryAnswerWasRight) {
  const struct {
    const char* what;
    const char* setting;  // the line under [Quiz]; none: left as it is
    bool allRight;
  } cases[] = {
      {"Review=false", "Review=false", false}, {"Review=off", "Review=off", false},
      {"Review=0", "Review=0", false},         {"Review=No", "Review=No", false},
      {"every answer right", nullptr, true},
  };
  useBook(kBookFile, sampleQuestions(2));
  ShowCounter reviews;
  // The filter sits on the dialog itself and stays for all the cases. The count is not reset
  // between them, so a single showing also fails the cases after it.
  formQ.findChild<QDialog*>(QStringLiteral("FormReview"))->installEventFilter(&reviews);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setting) {
      QFile file(folder.settingsFile());
      // Appending keeps the settings already in the file, and the leading line break puts [Quiz]
      // on a line of its own. The file is closed at the end of this block, before login() runs.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
      file.write(QByteArray("\n[Quiz]\n") + c.setting + '\n');
    }
    bool closedByItself = false;
    login(QStringLiteral("山田"), [&](TFormQ& q) {
      answerRight();
      // The other cases end with a wrong answer, so there is a mistake to list and only the
      // setting can keep the review away.
      if (c.allRight)
        answerRight();
      else
        answerWrong();
      closedByItself = !q.isVisible();
    });
    EXPECT_TRUE(closedByItself);
    EXPECT_EQ(reviews.count, 0);
    // Turns the review on again, so that the last case, which writes no setting, tests the lack of
    // mistakes and not an earlier case's setting.
    ctx.settings().setReviewMistakes(true);
  }
}

}  // namespace
