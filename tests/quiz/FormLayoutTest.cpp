/*
 * Checks the look and placement of the quiz window and its feedback dialog against expected
 * geometry, fonts and colours. One table of controls serves both the check of each control and the
 * check that the progress label overlaps no other, so a moved control is changed in one place.
 * Four of the tests read the fixture's windows without a login; the one about covering takes a
 * two-question quiz, as the dialog's place matters only over a running quiz window. A modal dialog
 * blocks its caller, so what happens in it is handed to ModalDriver before the click or exec()
 * that opens it.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "ModalDriver.h"
#include "QuizFixture.h"

namespace {

// What one control, found by its object name, has to look like. The geometry is relative to the
// parent widget, as QWidget::geometry() gives it.
struct ControlLook {
  const char* name;
  QRect geometry;
  int pixelSize;
  bool bold;
  QColor color;  // invalid: the default colour
  bool wordWrap;
};

const QColor kBlue(0, 0, 255), kRed(255, 0, 0), kTeal(0, 128, 128);

// Rectangles are x, y, width, height. In the top row LabelQID ends before x = 129 (88 + 41),
// LabelProgress fills 144 up to 294 and Label2 begins at 304, so a wider progress label soon runs
// into Label2. The last field is compared for labels only.
const ControlLook kQuizControls[] = {
    {"Label1", {24, 16, 48, 24}, 24, false, kBlue, false},
    {"LabelQID", {88, 16, 41, 24}, 24, false, kBlue, false},
    {"LabelProgress", {144, 16, 150, 16}, 16, false, {}, false},
    {"Label2", {304, 16, 48, 16}, 16, false, {}, false},
    {"EditCor", {360, 16, 33, 20}, 12, false, {}, false},
    {"Label3", {416, 16, 48, 16}, 16, false, {}, false},
    {"EditMis", {472, 16, 33, 20}, 12, false, {}, false},
    {"LabelQ", {32, 56, 465, 145}, 21, true, {}, true},
    {"LabelA", {40, 216, 60, 20}, 20, false, kRed, false},
    {"LabelANS", {112, 216, 393, 65}, 20, false, kRed, true},
    {"Button1", {16, 304, 145, 49}, 15, false, kTeal, false},
    {"Button2", {188, 304, 145, 49}, 15, false, kTeal, false},
    {"Button3", {360, 304, 145, 49}, 15, false, kTeal, false},
};

using FormLayout = QuizFixture;

TEST_F(FormLayout, QuizWindowHasItsControlsWhereTheyBelong) {
  EXPECT_EQ(formQ.objectName(), QStringLiteral("FormQ"));
  EXPECT_EQ(formQ.size(), QSize(525, 371));
  for (const ControlLook& c : kQuizControls) {
    SCOPED_TRACE(c.name);
    auto* widget = formQ.findChild<QWidget*>(QString::fromLatin1(c.name));
    // Stops the test at a missing control, since the checks below dereference the pointer.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    EXPECT_EQ(widget->font().pixelSize(), c.pixelSize);
    EXPECT_EQ(widget->font().bold(), c.bold);
    if (c.color.isValid()) {
      // Push buttons draw their text in another palette role than labels, so the colour is looked
      // up by the kind of widget.
      const auto role =
          qobject_cast<QPushButton*>(widget) ? QPalette::ButtonText : QPalette::WindowText;
      EXPECT_EQ(widget->palette().color(role), c.color);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->wordWrap(), c.wordWrap);
      // Plain text shows a question containing markup characters as it was written; Qt's default
      // would guess and might render it as rich text.
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
  }
  EXPECT_TRUE(formQ.findChild<QLineEdit*>(QStringLiteral("EditCor"))->isReadOnly());
  EXPECT_TRUE(formQ.findChild<QLineEdit*>(QStringLiteral("EditMis"))->isReadOnly());
  // isHidden() holds only for a widget hidden itself. !isVisible() would prove nothing here, being
  // true of every child of a window that is not shown.
  EXPECT_TRUE(formQ.findChild<QWidget*>(QStringLiteral("LabelA"))->isHidden());
  EXPECT_TRUE(formQ.findChild<QWidget*>(QStringLiteral("LabelANS"))->isHidden());
}

// The place in the book stands in the free space of the top row: it covers
// none of the controls and moves none of them.
TEST_F(FormLayout, TheProgressLabelOverlapsNoOtherControl) {
  const QRect progress = formQ.findChild<QWidget*>(QStringLiteral("LabelProgress"))->geometry();
  for (const ControlLook& c : kQuizControls) {
    if (QLatin1String(c.name) == QLatin1String("LabelProgress")) continue;
    EXPECT_FALSE(progress.intersects(c.geometry)) << c.name;
  }
  EXPECT_TRUE(formQ.rect().contains(progress));
}

TEST_F(FormLayout, QuizWindowTabsThroughTheAnswersThenTheCounters) {
  QStringList order;
  QWidget* widget = formQ.findChild<QWidget*>(QStringLiteral("Button1"));
  for (int i = 0; i < 5; ++i) {
    order << widget->objectName();
    // The focus chain is a ring that also links widgets Tab does not stop at, such as labels;
    // these are stepped over.
    do {
      widget = widget->nextInFocusChain();
    } while (!(widget->focusPolicy() & Qt::TabFocus));
  }
  EXPECT_EQ(order, (QStringList{"Button1", "Button2", "Button3", "EditCor", "EditMis"}));
}

TEST_F(FormLayout, FeedbackDialogIsFixedAndItsLabelTakesTheSizeOfItsText) {
  EXPECT_EQ(formRes.objectName(), QStringLiteral("FormRes"));
  EXPECT_EQ(formRes.minimumSize(), QSize(183, 82));
  EXPECT_EQ(formRes.maximumSize(), QSize(183, 82));
  EXPECT_EQ(formRes.font().pixelSize(), 12);
  auto* button = formRes.findChild<QPushButton*>(QStringLiteral("Button1"));
  EXPECT_EQ(button->geometry(), QRect(56, 40, 75, 25));
  EXPECT_EQ(button->text(), QStringLiteral("OK"));

  auto* label = formRes.findChild<QLabel*>(QStringLiteral("Label1"));
  formRes.setVerdict(true);
  const QSize longer = label->size();
  EXPECT_EQ(label->pos(), QPoint(56, 16));
  // The label must follow its text both ways: as large as the text needs for the longer verdict,
  // then narrower again for the shorter one, at an unchanged position.
  EXPECT_EQ(longer, label->sizeHint());
  formRes.setVerdict(false);
  EXPECT_EQ(label->pos(), QPoint(56, 16));
  EXPECT_LT(label->width(), longer.width());
}

// While the feedback dialog is up, the explanation beneath the question and
// the answer buttons stay in sight: the dialog lies over the question, also
// after the quiz window was moved, and within the screen.
TEST_F(FormLayout, FeedbackDialogCoversNeitherTheExplanationNorTheAnswerButtons) {
  useBook(QStringLiteral("算数.kqb"),
          {{QStringLiteral("一問目"), QStringLiteral("正"), QStringLiteral("誤1"),
            QStringLiteral("誤2"), QStringLiteral("解説の一行目も二行目も見える")},
           {QStringLiteral("二問目"), QStringLiteral("正"), QStringLiteral("誤1"),
            QStringLiteral("誤2"), QStringLiteral("解説")}});
  login(QStringLiteral("山田"), [&](TFormQ& window) {
    // The dialog's frame is in screen coordinates and a control's geometry is not, so controls are
    // mapped to the screen before the two are compared.
    const auto onScreen = [&](const char* name) {
      const QWidget* control = window.findChild<QWidget*>(QLatin1String(name));
      return QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
    };
    // Each pass answers one question, hence the book of two. The second pass first moves the
    // window 40 pixels left and 90 down.
    for (const QPoint& moveBy : {QPoint(0, 0), QPoint(-40, 90)}) {
      SCOPED_TRACE(moveBy.y());
      window.move(window.pos() + moveBy);
      // Stays null if the dialog never shows, which the assertion after the click catches.
      QRect dialog;
      bool explanationShown = false;
      ModalDriver::whenShown(QStringLiteral("FormRes"), [&](QWidget* shown) {
        dialog = shown->frameGeometry();
        // Asked while the dialog is up, the only time that counts for this test.
        explanationShown = visible("LabelANS");
        QTest::keyClick(shown, Qt::Key_Return);
      });
      // Returns only after the callback has closed the dialog, so the values it recorded can be
      // checked below.
      QTest::mouseClick(answerButton(1), Qt::LeftButton);
      ASSERT_FALSE(dialog.isNull());
      EXPECT_TRUE(explanationShown);
      for (const char* covered : {"LabelA", "LabelANS", "Button1", "Button2", "Button3"})
        EXPECT_FALSE(dialog.intersects(onScreen(covered)))
            << covered << ": dialog " << dialog.x() << "," << dialog.y() << " " << dialog.width()
            << "x" << dialog.height();
      EXPECT_TRUE(window.screen()->availableGeometry().contains(dialog));
    }
  });
}

TEST_F(FormLayout, FeedbackDialogClosesByItsButtonAndByItsCloseBox) {
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "OK" : "close box");
    bool shown = false;
    ModalDriver::whenShown(QStringLiteral("FormRes"), [&](QWidget* dialog) {
      shown = true;
      if (byButton)
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button1")),
                          Qt::LeftButton);
      else
        dialog->close();
    });
    // Blocks until the callback closes the dialog; a way of closing that failed would keep the
    // test here.
    formRes.exec();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(formRes.isVisible());
  }
}

}  // namespace
