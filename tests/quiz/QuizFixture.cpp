/*
 * Drives the quiz windows from a test, with scripted dialogs in place of a user. A modal window
 * blocks the call that opens it, so the handler that works it is registered with ModalDriver
 * before that call and runs while the window is up. useBook comes first, then login, and the
 * answer methods run inside the login's callback. What was stored is read back from the table in
 * the data folder, not from the windows.
 */
#include "QuizFixture.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Arrangement.h"
#include "FolderTable.h"
#include "LocalQuizSource.h"
#include "Login.h"
#include "ModalDriver.h"
#include "SelectBook.h"
#include "TSession.h"
#include "TTable.h"
#include "TableLayout.h"

bool ShowCounter::eventFilter(QObject*, QEvent* event) {
  // Returning false lets the event go on to the window, so counting doesn't change how it shows.
  if (event->type() == QEvent::Show) ++count;
  return false;
}

QuizFixture::QuizFixture() {
  formQ.installEventFilter(&quizShows);
  // The flow of the quiz as it was: tests of the review turn it on.
  ctx.settings().setReviewMistakes(false);
}

void QuizFixture::TearDown() { ModalDriver::closeAll(); }

QString QuizFixture::useBook(const QString& fileName, const QList<TestQuestion>& questions) {
  const QString path = folder.addBook(fileName, questions);
  SelectBook(ctx, nullptr, path);
  // A book that can't be started fails here with the texts of the boxes shown; they are then
  // cleared, so a test counts only its own messages.
  EXPECT_TRUE(ctx.book().startEnabled()) << dialogs.messageTexts().join('\n').toStdString();
  dialogs.clear();
  return path;
}

void QuizFixture::login(const std::optional<QString>& name,
                        const std::function<void(TFormQ&)>& duringQuiz) {
  // The name must be waiting before ButtonStartClick runs, because the prompt comes up inside that
  // call.
  dialogs.answerInput(name);
  if (duringQuiz) {
    ModalDriver::whenShown(QStringLiteral("FormQ"), [this, duringQuiz](QWidget*) {
      duringQuiz(formQ);
      // After the last answer the window has already closed itself; a quiz left in the middle is
      // rejected here so that the login can return.
      if (formQ.isVisible()) formQ.reject();
    });
  }
  ButtonStartClick(ctx, nullptr, formQ, [this] { ++maintenanceCalls; });
}

Feedback QuizFixture::answer(int position) {
  Feedback feedback;
  // If the dialog never comes up, `shown` stays false and the check after the click reports it.
  ModalDriver::whenShown(QStringLiteral("FormRes"), [&](QWidget* dialog) {
    feedback.shown = true;
    feedback.caption = dialog->windowTitle();
    feedback.verdict = dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text();
    feedback.mark = dialog->findChild<QLabel*>(QStringLiteral("LabelMark"))->text();
    // These labels belong to the quiz window, not the dialog, and are read now because the next
    // question hides them once the dialog is closed.
    feedback.explanationShown = visible("LabelA") && visible("LabelANS");
    EXPECT_EQ(visible("LabelA"), visible("LabelANS"));
    feedback.explanation = text("LabelANS");
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
  });
  QTest::mouseClick(answerButton(position), Qt::LeftButton);
  EXPECT_TRUE(feedback.shown) << "no feedback after answer " << position;
  return feedback;
}

int QuizFixture::rightButton() const {
  // Only a local source tells where it put the right answer. With any other source the test fails
  // here, and 1 is returned so that the caller still gets a valid button.
  const auto* book = dynamic_cast<const LocalQuizSource*>(formQ.quiz().source());
  EXPECT_NE(book, nullptr) << "no quiz on a book";
  return book ? book->answerPos() : 1;
}

int QuizFixture::buttonOf(AnswerKind kind) const {
  const std::array<AnswerKind, 3> kinds = arrangement(rightButton());
  // The array is indexed from 0 and the buttons from 1: a kind found at index 2 is on button 3.
  return int(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin()) + 1;
}

QPushButton* QuizFixture::answerButton(int position) {
  return formQ.findChild<QPushButton*>(QStringLiteral("Button%1").arg(position));
}

QString QuizFixture::text(const char* objectName) const {
  const QString name = QString::fromLatin1(objectName);
  if (auto* label = formQ.findChild<QLabel*>(name)) return label->text();
  if (auto* edit = formQ.findChild<QLineEdit*>(name)) return edit->text();
  ADD_FAILURE() << "no control " << objectName;
  return {};
}

bool QuizFixture::visible(const char* objectName) const {
  return formQ.findChild<QWidget*>(QString::fromLatin1(objectName))->isVisible();
}

QList<ResultRow> QuizFixture::results() const {
  // A session of its own and read-only access: the rows come from the stored table, in table
  // order, so the newest result is expected last.
  TSession session;
  FolderTable opened(session, folder.exeFolder(), QStringLiteral("Krecord.DB"),
                     FolderTable::Access::ReadOnly);
  TTable& table = opened.table();
  QList<ResultRow> rows;
  for (; !table.Eof(); table.Next()) {
    rows.append({table.AsInteger(Col::UserID), table.AsString(Col::BookName),
                 table.AsFloat(Col::Rate), table.AsDateTime(Col::EDate)});
  }
  return rows;
}
