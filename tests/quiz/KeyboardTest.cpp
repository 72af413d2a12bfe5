// The quiz by keyboard alone: 1, 2 and 3 (main row or keypad) answer with the
// left, middle and right button; Enter, Space and Esc close the feedback.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ModalDriver.h"
#include "QuizFixture.h"

namespace {

// Types `key` into the control that has the keyboard in `window`.
void type(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, key, modifiers);
}

using QuizKeyboard = QuizFixture;

TEST_F(QuizKeyboard, AQuizIsTakenFromLoginToTheEndWithoutTheMouse) {
  useBook(QStringLiteral("算数.kqb"), sampleQuestions(5));
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Qt::Key close;
    bool focusOnCounter;  // the read-only counter has the keyboard
  } steps[] = {
      {Qt::Key_1, Qt::NoModifier, Qt::Key_Return, false},
      {Qt::Key_2, Qt::KeypadModifier, Qt::Key_Space, false},
      {Qt::Key_3, Qt::NoModifier, Qt::Key_Escape, false},
      {Qt::Key_3, Qt::KeypadModifier, Qt::Key_Enter, true},
      {Qt::Key_2, Qt::NoModifier, Qt::Key_Return, false},
  };
  int right = 0;
  login(QStringLiteral("山田"), [&](TFormQ& q) {
    for (const auto& step : steps) {
      const int button = step.key - Qt::Key_1 + 1;
      SCOPED_TRACE(testing::Message() << "key " << button);
      right += button == rightButton();
      const QString verdict =
          button == rightButton() ? QStringLiteral("正解で～す。") : QStringLiteral("残念！");
      if (step.focusOnCounter) q.findChild<QLineEdit*>(QStringLiteral("EditCor"))->setFocus();
      bool shown = false;
      ModalDriver::whenShown(QStringLiteral("FormRes"), [&](QWidget* feedback) {
        shown = true;
        EXPECT_EQ(feedback->findChild<QLabel*>(QStringLiteral("Label1"))->text(), verdict);
        type(feedback, step.close);
        EXPECT_FALSE(feedback->isVisible());
      });
      type(&q, step.key, step.modifiers);
      EXPECT_TRUE(shown);
    }
  });
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("終わりです。")));
  ASSERT_EQ(results().size(), 1);
  EXPECT_EQ(results()[0].rate, right * 20);
}

// A key held down repeats; the repeats must not answer the questions after
// the one it answered.
TEST_F(QuizKeyboard, ARepeatedKeyAnswersNothing) {
  useBook(QStringLiteral("算数.kqb"), sampleQuestions(2));
  login(QStringLiteral("山田"), [&](TFormQ& q) {
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), true);
    QApplication::sendEvent(&q, &repeat);
    EXPECT_EQ(text("LabelProgress"), QStringLiteral("1 / 2"));
    EXPECT_EQ(text("EditCor").toInt() + text("EditMis").toInt(), 0);
  });
  EXPECT_TRUE(results().isEmpty());
}

}  // namespace
