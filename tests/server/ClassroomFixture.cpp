/*
 * Plays a learner at the program's own windows by key presses and mouse clicks, while books go in
 * through the teacher's client and quiz rows are read back over a direct database connection.
 * Where a click or key opens a dialog, its handler is registered with ModalDriver beforehand,
 * because the dialog is worked while that click or key is still being handled. The helpers that
 * touch the main window need startProgram first.
 */
#include "ClassroomFixture.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "ModalDriver.h"
#include "PgConnection.h"

void ClassroomTest::SetUp() {
  ServerTest::SetUp();
  // The flow of the quiz without the review of mistakes, unless a test wants it.
  Settings(folder.settingsFile()).setReviewMistakes(false);
}

void ClassroomTest::TearDown() {
  // Open dialogs go before the main window is hidden; `program` is empty in a test that never
  // started it.
  ModalDriver::closeAll();
  if (program) program->formMenu.hide();
}

void ClassroomTest::setServer(const QString& key, const QString& value) {
  QFile ini(folder.settingsFile());
  ASSERT_TRUE(ini.open(QIODevice::Append));
  ini.write(QStringLiteral("\n[Server]\n%1=%2\n").arg(key, value).toUtf8());
}

QList<Classroom::BookRow> ClassroomTest::publish(const QString& name, int count) {
  QList<Classroom::BookRow> rows;
  for (int i = 1; i <= count; ++i) {
    const QString n = QString::number(i);
    // The number makes every text distinct: question 2 of 理科 reads 理科の問2 and its right answer 正2.
    rows.append({i, name + QStringLiteral("の問") + n, QStringLiteral("正") + n,
                 QStringLiteral("誤a") + n, QStringLiteral("誤b") + n, QStringLiteral("解説") + n});
  }
  ClassroomClient(teacher_).publishBook(name, rows);
  return rows;
}

void ClassroomTest::startProgram() {
  // A second call destroys the earlier program before building the new one, on the same folder and
  // settings.
  program.emplace(folder.exeFolder(), folder.settingsFile(), dialogs);
  ASSERT_TRUE(program->start());
}

QPushButton* ClassroomTest::mainButton(const char* name) const {
  return program->formMenu.findChild<QPushButton*>(QString::fromLatin1(name));
}

QString ClassroomTest::shownBook() const {
  return program->formMenu.findChild<QLineEdit*>(QStringLiteral("EditBook"))->text();
}

void ClassroomTest::chooseBook(const QString& name) {
  bool shown = false;
  ModalDriver::whenShown(QStringLiteral("PublishedBooks"), [&](QWidget* dialog) {
    shown = true;
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("BookList"));
    // Bounded by the row count, so a name not in the list cannot loop forever.
    for (int guard = 0; guard < list->count(); ++guard) {
      if (list->currentItem()->data(Qt::UserRole).toString() == name) break;
      QTest::keyClick(list, Qt::Key_Down);
    }
    QTest::keyClick(list, Qt::Key_Return);
  });
  QTest::mouseClick(mainButton("ButtonSelect"), Qt::LeftButton);
  EXPECT_TRUE(shown);
}

void ClassroomTest::login(const QString& name, const std::function<void(QWidget*)>& duringQuiz) {
  dialogs.answerInput(name);
  ModalDriver::whenShown(QStringLiteral("FormQ"), [duringQuiz](QWidget* formQ) {
    duringQuiz(formQ);
    // A quiz left open by `duringQuiz` is rejected here, so that the click on ButtonStart can
    // return.
    if (formQ->isVisible()) qobject_cast<QDialog*>(formQ)->reject();
  });
  QTest::mouseClick(mainButton("ButtonStart"), Qt::LeftButton);
}

ServerFeedback ClassroomTest::pressAnswerKey(QWidget* formQ, int position, bool expectFeedback) {
  ServerFeedback feedback;
  if (expectFeedback) {
    ModalDriver::whenShown(QStringLiteral("FormRes"), [&](QWidget* dialog) {
      feedback.shown = true;
      feedback.verdict = dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text();
      feedback.mark = dialog->findChild<QLabel*>(QStringLiteral("LabelMark"))->text();
      QTest::keyClick(dialog, Qt::Key_Return);
    });
  }
  // Position 1 gives Key_1, position 3 gives Key_3.
  QTest::keyClick(formQ, Qt::Key(Qt::Key_1 + position - 1));
  return feedback;
}

int ClassroomTest::rightButton(int place) const {
  PgConnection admin(admin_);
  // The highest quiz_id is taken as the quiz started last.
  return static_cast<int>(
      admin
          .exec("SELECT answer_pos FROM korubera.quiz_questions"
                " WHERE quiz_id = (SELECT max(quiz_id) FROM korubera.quizzes) AND place = $1",
                {pgInt(place)})
          .toInt(0, 0));
}

qint64 ClassroomTest::count(const char* sql) const {
  PgConnection admin(admin_);
  return admin.exec(sql).toInt(0, 0);
}
