// A closed test's review on the learner's computer: the tokens of the test
// quizzes finished there are kept in the user's own data location, and at a
// later login of the same name, once the teacher has closed the test, the
// review shows every question with the answer given, the right answer, the
// explanation and the rate, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "ClassroomFixture.h"
#include "ServerError.h"
#include "StoreError.h"
#include "TestQuizzes.h"

namespace {

// Every review window shown while it lives, as the learner read it; each is
// closed as soon as it shows.
struct ReviewWatch : QObject {
  struct Seen {
    QString title;
    QString heading;
    QStringList rows;  // the cells of each row joined by '|'
    bool practiceOffered = false;
  };
  QList<Seen> seen;

  ReviewWatch() { qApp->installEventFilter(this); }
  ~ReviewWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || watched->objectName() != QStringLiteral("FormReview"))
      return false;
    auto* review = static_cast<QDialog*>(watched);
    Seen shown{review->windowTitle(),
               review->findChild<QLabel*>(QStringLiteral("LabelReview"))->text(),
               {},
               review->findChild<QPushButton*>(QStringLiteral("ButtonRepeat"))->isVisible()};
    const auto* list = review->findChild<QTableWidget*>(QStringLiteral("ReviewList"));
    for (int row = 0; row < list->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < list->columnCount(); ++column)
        cells << list->item(row, column)->text();
      shown.rows << cells.join('|');
    }
    seen << shown;
    QTimer::singleShot(0, review, &QDialog::reject);
    return false;
  }
};

class TestReviewTest : public ClassroomTest {
 protected:
  // Takes the open test as `name`, answering each question right or wrong
  // as `right` says.
  void takeTest(const QString& name, const QList<bool>& right) {
    login(name, [&](QWidget* formQ) {
      for (int place = 1; place <= right.size(); ++place) {
        const int button = rightButton(place);
        pressAnswerKey(formQ, right[place - 1] ? button : button % 3 + 1);
      }
    });
  }

  QList<TestQuiz> kept() const { return TestQuizzes::forConnection(learner_).load(); }
};

TEST_F(TestReviewTest, AClosedTestIsReviewedAtTheLearnersNextLoginOnceAndOnlyByThatLearner) {
  publish(QStringLiteral("理科"), 2);
  ClassroomClient teacher(teacher_);
  ASSERT_TRUE(teacher.openTest(QStringLiteral("理科")));
  setServer(QStringLiteral("Connection"), learner_);
  startProgram();
  chooseBook(QStringLiteral("理科"));
  ReviewWatch watch;

  // Two learners at the same computer take the test.
  takeTest(QStringLiteral("太郎"), {true, false});
  takeTest(QStringLiteral("花子"), {false, false});
  EXPECT_TRUE(watch.seen.isEmpty());
  ASSERT_EQ(kept().size(), 2);
  EXPECT_FALSE(kept()[0].token.isNull());
  EXPECT_NE(kept()[0].token, kept()[1].token);
  // Kept for this computer's user, never in the shared data folder.
  EXPECT_TRUE(TestQuizzes::forConnection(learner_).filePath().startsWith(userData.path()));

  // While the test is open a login says nothing of it and keeps the tokens.
  dialogs.clear();
  login(QStringLiteral("太郎"), [](QWidget*) {});
  EXPECT_TRUE(watch.seen.isEmpty());
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].text.startsWith(serverCauseText(ServerCause::TestTaken)));
  EXPECT_EQ(kept().size(), 2);

  // The teacher closes the test; the next run of the program still has the tokens.
  EXPECT_EQ(teacher.closeTest(QStringLiteral("理科")), 2);
  program->formMenu.hide();
  program.reset();
  startProgram();
  chooseBook(QStringLiteral("理科"));

  // 太郎's login shows 太郎's review, and only his.
  dialogs.clear();
  bool quizOpened = false;
  login(QStringLiteral("太郎"), [&](QWidget*) { quizOpened = true; });
  ASSERT_EQ(watch.seen.size(), 1);
  EXPECT_EQ(watch.seen[0].title, QStringLiteral("テストの見直し:理科"));
  EXPECT_EQ(watch.seen[0].heading, QStringLiteral("テストの結果: あなたの正解率は 50% でした。"));
  EXPECT_EQ(watch.seen[0].rows, (QStringList{QStringLiteral("理科の問1|正1|○|正1|解説1"),
                                             QStringLiteral("理科の問2|誤a2|×|正2|解説2")}));
  EXPECT_FALSE(watch.seen[0].practiceOffered);
  // The book is an ordinary one again: the quiz follows the review.
  EXPECT_TRUE(quizOpened);
  ASSERT_EQ(kept().size(), 1);

  // Not shown twice.
  login(QStringLiteral("太郎"), [](QWidget*) {});
  EXPECT_EQ(watch.seen.size(), 1);

  // 花子's login shows hers.
  login(QStringLiteral("花子"), [](QWidget*) {});
  ASSERT_EQ(watch.seen.size(), 2);
  EXPECT_EQ(watch.seen[1].heading, QStringLiteral("テストの結果: あなたの正解率は 0% でした。"));
  EXPECT_EQ(watch.seen[1].rows, (QStringList{QStringLiteral("理科の問1|誤a1|×|正1|解説1"),
                                             QStringLiteral("理科の問2|誤a2|×|正2|解説2")}));
  EXPECT_TRUE(kept().isEmpty());
  EXPECT_FALSE(QFile::exists(TestQuizzes::forConnection(learner_).filePath()));
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
}

TEST(TestQuizzes, KeepsEachTokenOnceWithItsUserAndBookAndGoesWhenEmpty) {
  QTemporaryDir dir;
  TestQuizzes tests(dir.filePath(QStringLiteral("sub/tests.json")));
  EXPECT_TRUE(tests.load().isEmpty());
  const TestQuiz first{QUuid::createUuid(), 7, QStringLiteral("理科")};
  const TestQuiz second{QUuid::createUuid(), 8, QStringLiteral("国語")};
  tests.add(first);
  tests.add(second);
  tests.add(first);
  const QList<TestQuiz> kept = TestQuizzes(tests.filePath()).load();
  ASSERT_EQ(kept.size(), 2);
  EXPECT_EQ(kept[0].token, first.token);
  EXPECT_EQ(kept[0].userId, 7);
  EXPECT_EQ(kept[0].bookName, QStringLiteral("理科"));
  EXPECT_EQ(kept[1].token, second.token);
  tests.remove(first.token);
  ASSERT_EQ(tests.load().size(), 1);
  tests.remove(second.token);
  EXPECT_FALSE(QFile::exists(tests.filePath()));
  tests.remove(second.token);  // nothing there: nothing to do
}

TEST(TestQuizzes, AFileItCannotReadIsRefusedAndLeftAsItIs) {
  QTemporaryDir dir;
  const struct {
    const char* what;
    QByteArray bytes;
    StoreCause cause;
  } cases[] = {
      {"newer format", R"({"format": 9, "tests": []})", StoreCause::UnsupportedFormat},
      {"not JSON", "{", StoreCause::BadText},
      {"bad token", R"({"format": 1, "tests": [{"token": "x", "user": 1, "book": "a"}]})",
       StoreCause::BadText},
      {"no user", R"({"format": 1, "tests": [{"token": "6f1c3c52-8c1e-4a3e-9d7a-1b2c3d4e5f60"}]})",
       StoreCause::BadText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QString::fromLatin1(c.what));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    TestQuizzes tests(path);
    try {
      tests.add({QUuid::createUuid(), 1, QStringLiteral("理科")});
      ADD_FAILURE() << "added to a file it cannot read";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.cause(), c.cause);
      EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.bytes);
  }
}

}  // namespace
