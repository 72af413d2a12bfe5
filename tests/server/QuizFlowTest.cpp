// A quiz through the client library, as the quiz window will run it, and the
// server's rules: the arrangement, the verdicts, the rate, retries.
#include <gtest/gtest.h>

#include <QSet>
#include <thread>

#include "Arrangement.h"
#include "ClassroomClient.h"
#include "PgConnection.h"
#include "Rate.h"
#include "ServerError.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

// Question ids run 10, 20, 30 while places run 1, 2, 3, so a test that mixes up the two fails. Odd
// rows have an explanation and even rows a null one, which covers both cases.
QList<BookRow> bookOf(int count, const QString& tag = QStringLiteral("問")) {
  QList<BookRow> rows;
  for (int i = 1; i <= count; ++i) {
    const QString n = QString::number(i);
    rows.append({i * 10, tag + n, QStringLiteral("正") + n, QStringLiteral("誤a") + n,
                 QStringLiteral("誤b") + n, i % 2 ? QStringLiteral("解説") + n : QString()});
  }
  return rows;
}

// The button that carries the right answer, checked against the program's
// own arrangement rule.
int rightButton(const Question& shown, const BookRow& row) {
  // Tries each position until the rule gives the buttons shown. This needs the three answer texts
  // of a row to differ, as those of bookOf() do; with equal texts a lower position could match
  // first. The 0 returned after a failure is no real button.
  for (int pos = 1; pos <= 3; ++pos)
    if (arrangeAnswers(pos, row.correct, row.mistake1, row.mistake2) == shown.buttons) return pos;
  ADD_FAILURE() << "buttons in no arrangement of the rule: " << shown.text.toStdString();
  return 0;
}

// Runs a call that must be refused and gives the cause. Another kind of exception passes through
// to the test. When nothing is thrown the failure is already recorded, and the value returned only
// lets the test go on.
template <typename Call>
ServerCause causeOf(Call&& call) {
  try {
    call();
  } catch (const ServerError& error) {
    return error.serverCause();
  }
  ADD_FAILURE() << "no ServerError";
  return ServerCause::Server;
}

// Some tests count whole tables or expect a single book, so each must start with no rows left by
// another.
class QuizFlow : public ServerTest {
 protected:
  // The teacher's client lives only for this call. The count returned must match the rows, and
  // that includes 0 for an empty book.
  void publish(const QString& name, const QList<BookRow>& rows) {
    ClassroomClient teacher(teacher_);
    EXPECT_EQ(teacher.publishBook(name, rows), rows.size());
  }
};

TEST_F(QuizFlow, WholeQuizThroughTheClientLibrary) {
  const QList<BookRow> rows = bookOf(3);
  publish(QStringLiteral("理科"), rows);

  ClassroomClient client(learner_);
  const qint64 user = client.registerUser(QStringLiteral("太郎"));
  // Registering a known name returns the same user, so a learner can type it again without
  // becoming a second one.
  EXPECT_EQ(client.registerUser(QStringLiteral("太郎")), user);
  const QList<PublishedBook> books = client.listBooks();
  ASSERT_EQ(books.size(), 1);
  EXPECT_EQ(books[0].name, QStringLiteral("理科"));
  EXPECT_EQ(books[0].questionCount, 3);

  const QuizStart quiz = client.startQuiz(user, QStringLiteral("理科"));
  EXPECT_EQ(quiz.questionCount, 3);
  for (int i = 0; i < 3; ++i) {
    const std::optional<Question> shown = client.nextQuestion(quiz.token);
    // Stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->place, i + 1);
    EXPECT_EQ(shown->count, 3);
    EXPECT_EQ(shown->questionId, rows[i].questionId);
    EXPECT_EQ(shown->text, rows[i].question);
    // The right button is worked out from the texts, since the question does not tell it. For the
    // wrong click, right % 3 + 1 takes the next button round: 1 gives 2, 2 gives 3 and 3 gives 1,
    // so it never hits the right one.
    const int right = rightButton(*shown, rows[i]);
    // Right, right, then wrong.
    const int clicked = i < 2 ? right : right % 3 + 1;
    const Verdict verdict = client.answer(quiz.token, shown->place, clicked, 1.5 + i);
    EXPECT_EQ(verdict.right, i < 2);
    // Revealed only now that the answer is recorded.
    EXPECT_EQ(verdict.answerPos, right);
    EXPECT_EQ(verdict.chosenPos, clicked);
    EXPECT_EQ(verdict.explanation, rows[i].explanation);
    // The counts include the answer just given: 1, 2, 2 right and 0, 0, 1 wrong over the three
    // places.
    EXPECT_EQ(verdict.rightCount, qMin(i + 1, 2));
    EXPECT_EQ(verdict.wrongCount, i < 2 ? 0 : 1);
  }
  // With every place answered there is no next question, and this empty value is what ends a
  // client's loop.
  EXPECT_FALSE(client.nextQuestion(quiz.token));

  const Result result = client.finish(quiz.token);
  // 2 of 3 is 66.666..., rounded to one decimal. The exact comparison holds only if the server
  // sends the double nearest to 66.7.
  EXPECT_EQ(result.rate, 66.7);
  EXPECT_EQ(result.rightCount, 2);
  EXPECT_EQ(result.questionCount, 3);
  // A minute either way leaves room for a slow run.
  EXPECT_LE(qAbs(result.stored.secsTo(QDateTime::currentDateTime())), 60);

  ClassroomClient teacher(teacher_);
  EXPECT_EQ(teacher.resultBookNames(), QStringList{QStringLiteral("理科")});
  const QList<ResultRow> stored = teacher.results(QStringLiteral("理科"), ResultOrder::ByRate);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].userName, QStringLiteral("太郎"));
  EXPECT_EQ(stored[0].rate, 66.7);
  // The time finish() returned must be the one in the table, not a second reading of the clock.
  EXPECT_EQ(stored[0].stored, result.stored);

  const QList<AnswerRow> answers = teacher.answers(QStringLiteral("理科"));
  ASSERT_EQ(answers.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answers[i].place, i + 1);
    EXPECT_EQ(answers[i].questionId, rows[i].questionId);
    EXPECT_EQ(answers[i].userName, QStringLiteral("太郎"));
    EXPECT_EQ(answers[i].buttons, arrangeAnswers(answers[i].answerPos, rows[i].correct,
                                                 rows[i].mistake1, rows[i].mistake2));
    EXPECT_EQ(answers[i].right, i < 2);
    // The rule puts the first wrong answer on the button after the right one, going round from 3
    // to 1. The wrong click above took that button, so it is always Mistake1, whatever position
    // was drawn.
    EXPECT_EQ(answers[i].chosenAnswer,
              i < 2 ? QStringLiteral("Correct") : QStringLiteral("Mistake1"));
    // 1.5, 2.5 and 3.5 are exact in binary, so they come back equal.
    EXPECT_EQ(answers[i].seconds, 1.5 + i);
  }
}

// The server's rate against the program's own for every share up to 300
// questions, with the examples of the rounding rule among them.
TEST_F(QuizFlow, RateFollowsTheProgramsRounding) {
  PgConnection admin(admin_);
  const PgResult rates = admin.exec(
      "SELECT r, t, korubera.quiz_rate(r, t)"
      " FROM generate_series(1, 300) t, generate_series(0, t) r");
  // Each total t gives t + 1 rows, 45450 in all; the check keeps an empty or cut result from
  // passing.
  ASSERT_GT(rates.rows(), 45000);
  int differing = 0;
  for (int row = 0; row < rates.rows(); ++row) {
    const qint64 right = rates.toInt(row, 0);
    const qint64 total = rates.toInt(row, 1);
    // The increment runs only when the rates differ, so every difference is counted but only the
    // first four are printed.
    if (rates.toDouble(row, 2) != quizRate(right, total - right) && ++differing < 5)
      ADD_FAILURE() << right << " of " << total << ": " << rates.text(row, 2).toStdString();
  }
  EXPECT_EQ(differing, 0);

  struct Case {
    int right, total;
    double rate;
  };
  // 1 of 16 is exactly 6.25 and must give 6.3, so a half goes up and not to the even digit. 1 of
  // 32 is 3.125 and gives 3.1.
  for (const Case& c : {Case{2, 3, 66.7}, Case{1, 3, 33.3}, Case{1, 7, 14.3}, Case{1, 16, 6.3},
                        Case{1, 32, 3.1}, Case{1, 128, 0.8}, Case{3, 3, 100}, Case{0, 4, 0}})
    EXPECT_EQ(admin.exec("SELECT korubera.quiz_rate($1, $2)", {pgInt(c.right), pgInt(c.total)})
                  .toDouble(0, 0),
              c.rate)
        << c.right << " of " << c.total;
}

// Every question's arrangement follows the rule, and the right answer lands
// on each button about as often.
TEST_F(QuizFlow, ArrangementIsDrawnByTheRuleWithEqualChances) {
  const QList<BookRow> rows = bookOf(300);
  publish(QStringLiteral("多い"), rows);
  ClassroomClient client(learner_);
  const QuizStart quiz =
      client.startQuiz(client.registerUser(QStringLiteral("花子")), QStringLiteral("多い"));

  PgConnection admin(admin_);
  // Nothing has been answered yet, but all 300 rows are there: the arrangements are drawn when the
  // quiz starts. The client shows one question at a time, so the table is read directly.
  const PgResult drawn = admin.exec(
      "SELECT qq.place, qq.answer_pos, qq.button1, qq.button2, qq.button3"
      " FROM korubera.quiz_questions qq JOIN korubera.quizzes z USING (quiz_id)"
      " WHERE z.token = $1 ORDER BY qq.place",
      {pgUuid(quiz.token)});
  ASSERT_EQ(drawn.rows(), 300);
  int onButton[4] = {};
  for (int row = 0; row < drawn.rows(); ++row) {
    // Pairs a drawn row with its book row by index, which relies on the ORDER BY above and on
    // places following the book's order.
    const BookRow& book = rows[row];
    const int pos = static_cast<int>(drawn.toInt(row, 1));
    // Must come before the count below, where the position is an index into the array; slot 0
    // stays unused.
    ASSERT_TRUE(pos >= 1 && pos <= 3);
    ++onButton[pos];
    const std::array<QString, 3> shown = {drawn.text(row, 2), drawn.text(row, 3),
                                          drawn.text(row, 4)};
    EXPECT_EQ(shown, arrangeAnswers(pos, book.correct, book.mistake1, book.mistake2));
  }
  // 100 expected on each; 60..140 is five standard deviations either side.
  for (int pos = 1; pos <= 3; ++pos) {
    EXPECT_GT(onButton[pos], 60) << "button " << pos;
    EXPECT_LT(onButton[pos], 140) << "button " << pos;
  }
}

TEST_F(QuizFlow, AnsweringAgainReturnsTheRecordedVerdictAndChangesNothing) {
  const QList<BookRow> rows = bookOf(3);
  publish(QStringLiteral("本"), rows);
  ClassroomClient client(learner_);
  const QuizStart quiz =
      client.startQuiz(client.registerUser(QStringLiteral("次郎")), QStringLiteral("本"));
  const Question first = *client.nextQuestion(quiz.token);
  const int right = rightButton(first, rows[0]);
  const int wrong = right % 3 + 1;

  const Verdict verdict = client.answer(quiz.token, 1, wrong, 2.0);
  EXPECT_FALSE(verdict.right);
  // The same place again, now with the right button: the first answer stands.
  const Verdict again = client.answer(quiz.token, 1, right, 9.0);
  EXPECT_FALSE(again.right);
  EXPECT_EQ(again.chosenPos, wrong);
  EXPECT_EQ(again.answerPos, right);
  EXPECT_EQ(again.wrongCount, 1);
  EXPECT_EQ(again.rightCount, 0);
  // The repeated call did not move the quiz on a second time.
  EXPECT_EQ(client.nextQuestion(quiz.token)->place, 2);

  // Only the question being asked may be answered, with a real button.
  EXPECT_EQ(causeOf([&] { client.answer(quiz.token, 3, 1, 1.0); }), ServerCause::NotAsked);
  // Place 2 is being asked now, so 3 is too early and 0 lies before the first.
  EXPECT_EQ(causeOf([&] { client.answer(quiz.token, 0, 1, 1.0); }), ServerCause::NotAsked);
  EXPECT_EQ(causeOf([&] { client.answer(quiz.token, 2, 4, 1.0); }), ServerCause::NoSuchButton);
  EXPECT_EQ(causeOf([&] { client.answer(quiz.token, 2, 0, 1.0); }), ServerCause::NoSuchButton);
  EXPECT_EQ(causeOf([&] { client.answer(quiz.token, 2, 1, -1.0); }), ServerCause::BadValue);
  // NaN needs a case of its own because it is not less than 0, so a plain test for negative values
  // would let it through.
  EXPECT_EQ(causeOf([&] { client.answer(quiz.token, 2, 1, qQNaN()); }), ServerCause::BadValue);

  PgConnection admin(admin_);
  const PgResult stored =
      admin.exec("SELECT \"Place\", \"ChosenPos\", \"Seconds\" FROM korubera_report.\"Answers\"");
  // A single row shows that neither the repeated answer nor the refused calls stored anything; its
  // 2.0 seconds are the first call's, not the 9.0 of the second.
  ASSERT_EQ(stored.rows(), 1);
  EXPECT_EQ(stored.toInt(0, 1), wrong);
  EXPECT_EQ(stored.toDouble(0, 2), 2.0);
}

TEST_F(QuizFlow, FinishStoresTheResultOnceAndOnlyAfterTheLastAnswer) {
  publish(QStringLiteral("本"), bookOf(2));
  ClassroomClient client(learner_);
  const QuizStart quiz =
      client.startQuiz(client.registerUser(QStringLiteral("三郎")), QStringLiteral("本"));
  client.answer(quiz.token, 1, 1, 1.0);
  // One of two questions is still open here. The refusal must leave the quiz usable, as the next
  // answer and finish() go through.
  EXPECT_EQ(causeOf([&] { client.finish(quiz.token); }), ServerCause::QuizNotAnswered);
  client.answer(quiz.token, 2, 1, 1.0);

  const Result first = client.finish(quiz.token);
  const Result second = client.finish(quiz.token);
  EXPECT_EQ(second.rate, first.rate);
  // An equal time shows that the second call returned the stored result instead of writing a new
  // one.
  EXPECT_EQ(second.stored, first.stored);
  ClassroomClient teacher(teacher_);
  EXPECT_EQ(teacher.results(QStringLiteral("本"), ResultOrder::ByRate).size(), 1);
}

TEST_F(QuizFlow, UnknownQuizBookOrUserIsRefused) {
  // A book published without rows still exists, which is what sets EmptyBook apart from
  // UnknownBook below.
  publish(QStringLiteral("空"), {});
  ClassroomClient client(learner_);
  const qint64 user = client.registerUser(QStringLiteral("四郎"));
  const QUuid stranger = QUuid::createUuid();
  EXPECT_EQ(causeOf([&] { client.nextQuestion(stranger); }), ServerCause::UnknownQuiz);
  EXPECT_EQ(causeOf([&] { client.answer(stranger, 1, 1, 1.0); }), ServerCause::UnknownQuiz);
  EXPECT_EQ(causeOf([&] { client.finish(stranger); }), ServerCause::UnknownQuiz);
  EXPECT_EQ(causeOf([&] { client.startQuiz(user, QStringLiteral("ない")); }),
            ServerCause::UnknownBook);
  // The book is empty as well, yet the unknown user is reported, so the user is checked before the
  // book's questions.
  EXPECT_EQ(causeOf([&] { client.startQuiz(user + 1000, QStringLiteral("空")); }),
            ServerCause::UnknownUser);
  // Written out instead of using causeOf() because the message is checked too.
  try {
    client.startQuiz(user, QStringLiteral("空"));
    ADD_FAILURE() << "an empty book was started";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::EmptyBook);
    EXPECT_EQ(error.message(), QStringLiteral("問題が作成されていません。"));
  }
}

// Names follow the data folder's rule: cut to 20 bytes of code page 932, so
// two names that agree in those bytes are one user; book names likewise.
TEST_F(QuizFlow, NamesAreCutTo20BytesOfCodePage932) {
  ClassroomClient client(learner_);
  // Each kana takes 2 bytes, so 20 bytes hold ten of them. This name and the next differ only in
  // the eleventh and become one user; the nine-kana name is 18 bytes and stays another.
  const qint64 user = client.registerUser(QStringLiteral("あいうえおかきくけこさ"));
  EXPECT_EQ(client.registerUser(QStringLiteral("あいうえおかきくけこし")), user);
  EXPECT_NE(client.registerUser(QStringLiteral("あいうえおかきくけ")), user);
  // The emoji has no code in code page 932, so the name is refused rather than stored altered.
  EXPECT_EQ(causeOf([&] { client.registerUser(QStringLiteral("😀")); }), ServerCause::BadValue);

  const QString longBook = QStringLiteral("とても長い名前の問題集ですね");
  {
    ClassroomClient teacher(teacher_);
    teacher.publishBook(longBook, bookOf(1));
  }
  ASSERT_EQ(client.listBooks().size(), 1);
  EXPECT_EQ(client.listBooks()[0].name, QStringLiteral("とても長い名前の問題"));
  // The full name of 14 characters finds the book stored under its first ten, so startQuiz() has
  // to cut names just as publishBook() does.
  const QuizStart quiz = client.startQuiz(user, longBook);
  client.answer(quiz.token, 1, 1, 1.0);
  client.finish(quiz.token);
  ClassroomClient teacher(teacher_);
  EXPECT_EQ(teacher.resultBookNames(), QStringList{QStringLiteral("とても長い名前の問題")});
}

TEST_F(QuizFlow, PublishingAgainLeavesEarlierQuizzesWithTheirTexts) {
  publish(QStringLiteral("本"), bookOf(2, QStringLiteral("旧")));
  ClassroomClient client(learner_);
  const qint64 user = client.registerUser(QStringLiteral("五郎"));
  const QuizStart before = client.startQuiz(user, QStringLiteral("本"));
  publish(QStringLiteral("本"), bookOf(3, QStringLiteral("新")));

  // Published anew before its first question was even fetched, the running quiz still shows the
  // old text: it keeps its own copy from the start.
  EXPECT_EQ(client.nextQuestion(before.token)->text, QStringLiteral("旧1"));
  client.answer(before.token, 1, 1, 1.0);
  EXPECT_EQ(client.nextQuestion(before.token)->text, QStringLiteral("旧2"));
  const QuizStart after = client.startQuiz(user, QStringLiteral("本"));
  EXPECT_EQ(after.questionCount, 3);
  EXPECT_EQ(client.nextQuestion(after.token)->text, QStringLiteral("新1"));
  EXPECT_EQ(client.listBooks().size(), 1);
}

// Two lab PCs at once, each with its own login and connection: every
// answer and both results are stored, none twice; the same new name typed on
// both at once is one user.
TEST_F(QuizFlow, TwoLearnersAnswerAtOnce) {
  const QList<BookRow> rows = bookOf(40);
  publish(QStringLiteral("同時"), rows);
  // Each thread writes only the slot of its own index, and the slots are read after both joins, so
  // no lock is needed.
  qint64 sameName[2] = {};
  Result results[2];
  // The client is made inside the thread, so no connection is shared. The catch matters because an
  // exception leaving a thread's function would end the whole test program.
  auto learner = [&](int index, const QString& connection) {
    try {
      ClassroomClient client(connection);
      sameName[index] = client.registerUser(QStringLiteral("同じ名前"));
      const qint64 user = client.registerUser(QStringLiteral("生徒%1").arg(index));
      const QuizStart quiz = client.startQuiz(user, QStringLiteral("同時"));
      // Each answer moves the quiz on, and the empty optional after place 40 ends the loop.
      while (const std::optional<Question> shown = client.nextQuestion(quiz.token))
        client.answer(quiz.token, shown->place, shown->place % 3 + 1, 0.5);
      results[index] = client.finish(quiz.token);
    } catch (const ServerError& error) {
      ADD_FAILURE() << error.message().toStdString();
    }
  };
  std::thread first(learner, 0, learner_);
  std::thread second(learner, 1, learner2_);
  first.join();
  second.join();

  EXPECT_EQ(sameName[0], sameName[1]);
  PgConnection admin(admin_);
  // Two learners with 40 answers each make 80.
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.answers").toInt(0, 0), 80);
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.results").toInt(0, 0), 2);
  // The shared name counts once, beside one user for each learner.
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.users").toInt(0, 0), 3);
  for (const Result& result : results) EXPECT_EQ(result.questionCount, 40);
}

}  // namespace
