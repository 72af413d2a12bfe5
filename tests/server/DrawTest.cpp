// A book published with its draw settings: the server draws each quiz's
// questions (every set and every order alike, from a fixed seed of the
// session's random generator), the quiz counts and rates over those asked,
// only they are answered and kept, and publishing again replaces them.
#include <gtest/gtest.h>

#include <QHash>

#include "ClassroomClient.h"
#include "PgConnection.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

QList<BookRow> bookOf(int count) {
  QList<BookRow> rows;
  for (int i = 1; i <= count; ++i) {
    const QString n = QString::number(i);
    rows.append({i * 10, QStringLiteral("問") + n, QStringLiteral("正") + n,
                 QStringLiteral("誤a") + n, QStringLiteral("誤b") + n, QString()});
  }
  return rows;
}

// The 99.9 % points of the chi-square distribution by degrees of freedom.
double chiSquareLimit(int degrees) { return degrees == 5 ? 20.515 : 27.877; }

double chiSquare(const QHash<QString, int>& counts, int categories, double expected) {
  double sum = (categories - counts.size()) * expected;  // categories never drawn
  for (const int count : counts) sum += (count - expected) * (count - expected) / expected;
  return sum;
}

class ServerDraw : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // Many quizzes from one login and one user, none finished.
    PgConnection(admin_).exec("UPDATE korubera.limits SET value = 1000000");
  }

  // The QuestionIDs each of `quizzes` new quizzes of `book` asks, in their
  // places, as one text per quiz ("10,30").
  QHash<QString, int> drawnQuizzes(const QString& book, int quizzes) {
    PgConnection learner(learner_);
    learner.exec("SELECT setseed(0.23)");
    const qint64 user = learner.exec("SELECT korubera_api.register_user('花子')").toInt(0, 0);
    for (int i = 0; i < quizzes; ++i)
      learner.exec("SELECT token FROM korubera_api.start_quiz($1, $2)",
                   {pgInt(user), pgText(book)});
    const PgResult rows = PgConnection(admin_).exec(
        "SELECT string_agg(qq.question_id::text, ',' ORDER BY qq.place) "
        "FROM korubera.quiz_questions qq GROUP BY qq.quiz_id");
    QHash<QString, int> counts;
    for (int row = 0; row < rows.rows(); ++row) ++counts[rows.text(row, 0)];
    return counts;
  }
};

}  // namespace

TEST_F(ServerDraw, AQuizOfTwoOfFiveAsksThemInTheBooksOrderAndRatesOverTwo) {
  const QList<BookRow> rows = bookOf(5);
  ClassroomClient teacher(teacher_);
  EXPECT_EQ(teacher.publishBook(QStringLiteral("理科"), rows, 2, false), 5);

  ClassroomClient learner(learner_);
  const qint64 user = learner.registerUser(QStringLiteral("太郎"));
  EXPECT_EQ(learner.listBooks().value(0).questionCount, 5);
  const QuizStart quiz = learner.startQuiz(user, QStringLiteral("理科"));
  EXPECT_EQ(quiz.questionCount, 2);
  qint64 previous = 0;
  int right = 0;
  for (int place = 1; place <= 2; ++place) {
    const std::optional<Question> shown = learner.nextQuestion(quiz.token);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->place, place);
    EXPECT_EQ(shown->count, 2);
    EXPECT_GT(shown->questionId, previous) << "in the book's order";
    previous = shown->questionId;
    if (learner.answer(quiz.token, place, 1, 1.0).right) ++right;
  }
  EXPECT_FALSE(learner.nextQuestion(quiz.token));
  const Result result = learner.finish(quiz.token);
  EXPECT_EQ(result.questionCount, 2);
  EXPECT_EQ(result.rightCount, right);
  EXPECT_EQ(result.rate, right * 50.0) << "over the two asked";

  const QList<AnswerRow> kept = teacher.answers(QStringLiteral("理科"));
  ASSERT_EQ(kept.size(), 2) << "only the questions asked are kept";
  EXPECT_EQ(kept[0].place, 1);
  EXPECT_EQ(kept[1].place, 2);
}

TEST_F(ServerDraw, EverySetOfQuestionsIsDrawnWithTheSameChance) {
  ClassroomClient(teacher_).publishBook(QStringLiteral("理科"), bookOf(5), 2, false);
  constexpr int kQuizzes = 600;
  const QHash<QString, int> pairs = drawnQuizzes(QStringLiteral("理科"), kQuizzes);
  EXPECT_EQ(pairs.size(), 10);
  for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
    const QStringList ids = it.key().split(u',');
    ASSERT_EQ(ids.size(), 2);
    EXPECT_LT(ids[0].toInt(), ids[1].toInt()) << "in the book's order";
  }
  EXPECT_LT(chiSquare(pairs, 10, kQuizzes / 10.0), chiSquareLimit(9));
}

TEST_F(ServerDraw, AShuffledBookIsAskedInEveryOrderWithTheSameChance) {
  ClassroomClient(teacher_).publishBook(QStringLiteral("理科"), bookOf(3), 0, true);
  constexpr int kQuizzes = 600;
  const QHash<QString, int> orders = drawnQuizzes(QStringLiteral("理科"), kQuizzes);
  EXPECT_EQ(orders.size(), 6);
  EXPECT_LT(chiSquare(orders, 6, kQuizzes / 6.0), chiSquareLimit(5));
}

// Publishing again replaces the settings; a count not below the book's
// asks every question.
TEST_F(ServerDraw, PublishingAgainReplacesTheSettings) {
  ClassroomClient teacher(teacher_);
  teacher.publishBook(QStringLiteral("理科"), bookOf(4), 2, true);
  teacher.publishBook(QStringLiteral("理科"), bookOf(4), 0, false);
  EXPECT_EQ(drawnQuizzes(QStringLiteral("理科"), 3),
            (QHash<QString, int>{{QStringLiteral("10,20,30,40"), 3}}));
  teacher.publishBook(QStringLiteral("理科"), bookOf(2), 9, false);
  EXPECT_EQ(drawnQuizzes(QStringLiteral("理科"), 1).value(QStringLiteral("10,20")), 1);
}
