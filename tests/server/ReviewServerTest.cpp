// 今日の復習 on the server: the memory model computed in the database from
// the learner's kept answers must agree with the program's own (review/), and
// a review must reach only its own learner's answers, keep its answers as a
// review's, store no result and stay out of every teacher's view. The rights
// are proved with raw SQL on the learners' own logins.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <array>
#include <cmath>
#include <limits>

#include "ClassroomClient.h"
#include "LearnerMemory.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

const QString kBook = QStringLiteral("理科");

// A learner's past answer to the book.
void keepAnswer(PgConnection& admin, qint64 user, qint64 question, const QDateTime& when,
                bool right, int kind = 0) {
  keepPastAnswer(admin, user, kBook, question, when, right, kind);
}

// One answer of a history: the days after the first answer, the hour, right.
struct Step {
  int day;
  int hour;
  bool right;
};

bool near(double server, double program) {
  return std::abs(server - program) <= 1e-9 * std::max(1.0, std::abs(program));
}

class ReviewServer : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    QList<BookRow> rows;
    for (qint64 id = 1; id <= 40; ++id)
      rows.append({id, QStringLiteral("問%1").arg(id), QStringLiteral("正%1").arg(id),
                   QStringLiteral("誤a%1").arg(id), QStringLiteral("誤b%1").arg(id),
                   QStringLiteral("解説%1").arg(id)});
    ClassroomClient(teacher_).publishBook(kBook, rows);
    ClassroomClient learner(learner_);
    user = learner.registerUser(QStringLiteral("山田"));
    other = learner.registerUser(QStringLiteral("佐藤"));
  }

  qint64 user = 0;
  qint64 other = 0;
};

// A table of histories, written and random, replayed by the server and by
// the program's LearnerMemory: the same stability, difficulty, last day, due
// day and retrievability, to 1e-9 relative, and the same due list in the
// same order. Another learner's answers to the same book change nothing.
TEST_F(ReviewServer, TheServersMemoryAndDueListAreThePrograms) {
  const QDate today = QDate::currentDate();
  const QDate start = today.addDays(-400);
  QList<QList<Step>> histories = {
      {{0, 9, true}},
      {{0, 9, false}},
      {{0, 9, true}, {0, 10, true}, {0, 11, false}},  // three on one day
      {{0, 9, true}, {3, 9, true}, {10, 9, true}, {40, 9, true}, {120, 9, true}},
      {{0, 9, true}, {5, 9, false}, {6, 9, true}, {20, 9, true}},  // a lapse
      {{0, 9, false}, {0, 9, false}, {1, 9, false}, {2, 9, true}, {30, 9, false}},
      {{0, 9, true}, {398, 9, false}},  // forgotten after a year
      {{0, 9, true},
       {1, 9, true},
       {2, 9, true},
       {4, 9, true},
       {8, 9, true},
       {16, 9, true},
       {32, 9, true},
       {64, 9, true},
       {128, 9, true},
       {256, 9, true},
       {399, 9, true}},
      {{0, 9, true}, {400, 8, false}},  // answered today
  };
  // Random histories: answers up to 40 days apart, some on one day, three in
  // four right; a fixed seed keeps the table the same at every run.
  QRandomGenerator random(20261218);
  for (int question = 0; question < 25; ++question) {
    QList<Step> steps;
    int day = random.bounded(30);
    while (day < 400) {
      steps.append({day, 8 + random.bounded(10), random.bounded(4) != 0});
      day += random.bounded(0, 40);
    }
    histories.append(steps);
  }

  PgConnection admin(admin_);
  QList<Review::ReviewAnswer> answers;
  for (qsizetype q = 0; q < histories.size(); ++q) {
    const qint64 question = q + 1;
    for (const Step& step : histories[q]) {
      const QDateTime when(start.addDays(step.day), QTime(step.hour, int(q % 60)));
      keepAnswer(admin, user, question, when, step.right, int(q % 2));
      answers.append({question, when, step.right});
      // The other learner answers the same question the other way.
      keepAnswer(admin, other, question, when.addSecs(60), !step.right);
    }
  }
  Review::LearnerMemory memory;
  memory.replay(answers);

  const PgResult rows = admin.exec(
      "SELECT question_id, stability, difficulty, last_day::text, due_on::text, retrievability,"
      " answers FROM korubera.learner_memory($1, $2, $3::date) ORDER BY question_id",
      {pgInt(user), pgText(kBook), pgText(today.toString(Qt::ISODate))});
  ASSERT_EQ(rows.rows(), histories.size());
  for (int row = 0; row < rows.rows(); ++row) {
    const qint64 question = rows.toInt(row, 0);
    SCOPED_TRACE(question);
    const Review::QuestionMemory& expected = memory.questions().value(question);
    EXPECT_PRED2(near, rows.toDouble(row, 1), expected.state.stability);
    EXPECT_PRED2(near, rows.toDouble(row, 2), expected.state.difficulty);
    EXPECT_EQ(rows.text(row, 3), expected.lastReview.toString(Qt::ISODate));
    EXPECT_EQ(rows.text(row, 4), memory.dueDay(question).toString(Qt::ISODate));
    EXPECT_PRED2(near, rows.toDouble(row, 5), memory.retrievabilityOn(question, today));
    EXPECT_EQ(rows.toInt(row, 6), expected.reviews);
  }

  const QList<Review::DueQuestion> due = memory.dueOn(today, std::numeric_limits<int>::max());
  const PgResult serverDue = admin.exec(
      "SELECT question_id, retrievability, due_on::text"
      " FROM korubera.due_questions($1, $2, $3::date)",
      {pgInt(user), pgText(kBook), pgText(today.toString(Qt::ISODate))});
  ASSERT_EQ(serverDue.rows(), due.size());
  ASSERT_GT(due.size(), 5);
  ASSERT_LT(due.size(), histories.size());
  for (int row = 0; row < serverDue.rows(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(serverDue.toInt(row, 0), due[row].questionId);
    EXPECT_PRED2(near, serverDue.toDouble(row, 1), due[row].retrievability);
    EXPECT_EQ(serverDue.text(row, 2), due[row].due.toString(Qt::ISODate));
  }
}

// The learner's own login starts a review of its user's due questions, the
// lowest chance of recall first, and answers it like a quiz: the server
// judges, keeps the answers as a review's, stores no result, and shows the
// review in no teacher's view. Reviewed today, nothing is due again today.
TEST_F(ReviewServer, AReviewIsJudgedKeptAsAReviewAndSeenByNoTeachersView) {
  PgConnection admin(admin_);
  const QDateTime monthAgo = QDateTime::currentDateTime().addDays(-30);
  keepAnswer(admin, user, 3, monthAgo, false);
  keepAnswer(admin, user, 5, monthAgo, true);
  keepAnswer(admin, user, 7, QDateTime::currentDateTime().addDays(-1), true);  // not due yet
  keepAnswer(admin, other, 9, monthAgo, false);                                // another learner's

  // A teacher's window watches the book, listening for its announcements.
  PgConnection(teacher_).exec("SELECT korubera_api.watch_live($1, gen_random_uuid())",
                              {pgText(kBook)});
  PgConnection listener(admin_);
  listener.exec("LISTEN korubera_live");

  PgConnection learner(learner_);
  const PgResult started =
      learner.exec("SELECT token, question_count FROM korubera_api.start_review($1, $2, 20)",
                   {pgInt(user), pgText(kBook)});
  ASSERT_EQ(started.rows(), 1);
  EXPECT_EQ(started.toInt(0, 1), 2);
  const QUuid token = started.toUuid(0, 0);

  QList<qint64> asked;
  for (int place = 1; place <= 2; ++place) {
    const PgResult next = learner.exec(
        "SELECT place, question_count, question_id FROM korubera_api.next_question($1)",
        {pgUuid(token)});
    ASSERT_EQ(next.rows(), 1);
    asked.append(next.toInt(0, 2));
    const qint64 right = admin
                             .exec(
                                 "SELECT answer_pos FROM korubera.quiz_questions q"
                                 " JOIN korubera.quizzes z USING (quiz_id)"
                                 " WHERE z.token = $1 AND q.place = $2",
                                 {pgUuid(token), pgInt(place)})
                             .toInt(0, 0);
    const qint64 chosen = place == 1 ? right : right % 3 + 1;
    const PgResult verdict =
        learner.exec("SELECT is_right, explanation FROM korubera_api.answer($1, $2, $3, 2.5)",
                     {pgUuid(token), pgInt(place), pgInt(chosen)});
    EXPECT_EQ(verdict.toBool(0, 0), place == 1);
    EXPECT_EQ(verdict.text(0, 1), QStringLiteral("解説%1").arg(asked.back()));
    // Announced as a client announces every answer: the window is not told.
    learner.exec("SELECT korubera_api.announce($1)", {pgUuid(token)});
  }
  // A quiz's start announced after the review's answers is the first thing
  // the window hears (announcements come in the order they were sent).
  const QUuid quiz =
      learner
          .exec("SELECT token FROM korubera_api.start_quiz($1, $2)", {pgInt(user), pgText(kBook)})
          .toUuid(0, 0);
  learner.exec("SELECT korubera_api.announce($1)", {pgUuid(quiz)});
  const qint64 quizId =
      admin.exec("SELECT quiz_id FROM korubera.quizzes WHERE token = $1", {pgUuid(quiz)})
          .toInt(0, 0);
  QList<PgNotification> heard;
  QElapsedTimer waited;
  waited.start();
  while (heard.isEmpty() && waited.elapsed() < 5000) {
    heard = listener.takeNotifications();
    if (heard.isEmpty()) QThread::msleep(20);
  }
  ASSERT_FALSE(heard.isEmpty());
  EXPECT_TRUE(heard[0].payload.contains(QStringLiteral("\"quiz\" : %1}").arg(quizId)))
      << heard[0].payload.toStdString();
  EXPECT_EQ(asked, (QList<qint64>{3, 5}));  // the wrong answer's question first

  // No result: finish() is refused, and nothing is stored.
  try {
    learner.exec("SELECT * FROM korubera_api.finish($1)", {pgUuid(token)});
    ADD_FAILURE() << "a review stored a result";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.sqlState(), QStringLiteral("KR018"));
  }
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.results").toInt(0, 0), 0);
  EXPECT_EQ(admin
                .exec("SELECT count(*) FROM korubera.answers a JOIN korubera.quizzes z"
                      " USING (quiz_id) WHERE z.token = $1 AND z.kind = 1",
                      {pgUuid(token)})
                .toInt(0, 0),
            2);

  // The teacher's views show the quizzes but not the review.
  PgConnection teacher(teacher_);
  const struct {
    const char* view;
    qint64 rows;  // the four quizzes kept above, one answer each, and the quiz started
  } views[] = {{"Answers", 4}, {"LiveQuizzes", 5}, {"LiveAnswers", 4}, {"Results", 0}};
  for (const auto& v : views)
    EXPECT_EQ(teacher
                  .exec(QStringLiteral("SELECT count(*) FROM korubera_report.\"%1\"")
                            .arg(QLatin1String(v.view))
                            .toUtf8()
                            .constData())
                  .toInt(0, 0),
              v.rows)
        << v.view;

  // Answered today, neither is due again today.
  EXPECT_EQ(
      learner
          .exec("SELECT * FROM korubera_api.start_review($1, $2, 20)", {pgInt(user), pgText(kBook)})
          .rows(),
      0);
  EXPECT_EQ(admin.exec("SELECT count(*) FROM korubera.quizzes WHERE kind = 1").toInt(0, 0), 1);
}

// A learner's login reaches only the due questions of the user it names,
// computed from that user's answers alone, never the answers themselves nor
// the model's functions; it writes answers only through a review's or a
// quiz's token, and never chooses their kind.
TEST_F(ReviewServer, ALearnersLoginReachesOnlyItsOwnUsersReview) {
  PgConnection admin(admin_);
  const QDateTime monthAgo = QDateTime::currentDateTime().addDays(-30);
  keepAnswer(admin, user, 3, monthAgo, false);
  keepAnswer(admin, other, 9, monthAgo, false);
  keepAnswer(admin, other, 11, monthAgo, false);

  PgConnection learner2(learner2_);
  const PgResult othersReview =
      learner2.exec("SELECT token, question_count FROM korubera_api.start_review($1, $2, 20)",
                    {pgInt(other), pgText(kBook)});
  ASSERT_EQ(othersReview.rows(), 1);
  EXPECT_EQ(othersReview.toInt(0, 1), 2);

  PgConnection learner(learner_);
  const PgResult own =
      learner.exec("SELECT token, question_count FROM korubera_api.start_review($1, $2, 20)",
                   {pgInt(user), pgText(kBook)});
  ASSERT_EQ(own.rows(), 1);
  EXPECT_EQ(own.toInt(0, 1), 1);
  EXPECT_EQ(learner
                .exec("SELECT question_id FROM korubera_api.next_question($1)",
                      {pgUuid(own.toUuid(0, 0))})
                .toInt(0, 0),
            3);

  const QString today = QDate::currentDate().toString(Qt::ISODate);
  const QString madeUp = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const struct {
    QString sql;
    const char* state;
  } refused[] = {
      // The answers and the memory of any user.
      {QStringLiteral("SELECT * FROM korubera.answers"), "42501"},
      {QStringLiteral("SELECT kind FROM korubera.quizzes"), "42501"},
      {QStringLiteral("SELECT * FROM korubera.learner_memory(%1, '理科', '%2')")
           .arg(other)
           .arg(today),
       "42501"},
      {QStringLiteral("SELECT * FROM korubera.due_questions(%1, '理科', '%2')")
           .arg(other)
           .arg(today),
       "42501"},
      {QStringLiteral("SELECT * FROM korubera_report.\"Answers\""), "42501"},
      // Writing a review answer or a kind other than through the functions.
      {QStringLiteral("UPDATE korubera.quizzes SET kind = 0"), "42501"},
      {QStringLiteral("INSERT INTO korubera.quizzes (user_id, book_name, question_count, kind)"
                      " VALUES (%1, '理科', 1, 1)")
           .arg(other),
       "42501"},
      {QStringLiteral("INSERT INTO korubera.answers (quiz_id, place, chosen_pos, chosen_answer,"
                      " is_right, seconds) VALUES (1, 1, 1, 'Correct', true, 1)"),
       "42501"},
      {QStringLiteral("SELECT * FROM korubera_api.answer('%1', 1, 1, 1)").arg(madeUp), "KR003"},
      // A review of no questions or of too many.
      {QStringLiteral("SELECT * FROM korubera_api.start_review(%1, '理科', 0)").arg(user), "KR017"},
      {QStringLiteral("SELECT * FROM korubera_api.start_review(%1, '理科', 1001)").arg(user),
       "KR017"},
      {QStringLiteral("SELECT * FROM korubera_api.start_review(%1, '理科', NULL)").arg(user),
       "KR017"},
      {QStringLiteral("SELECT * FROM korubera_api.start_review(%1, 'ない本', 20)").arg(user),
       "KR001"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.sql.toStdString());
    try {
      learner.exec(r.sql.toUtf8().constData());
      ADD_FAILURE() << "allowed";
    } catch (const ServerError& error) {
      EXPECT_EQ(error.sqlState(), QString::fromLatin1(r.state));
    }
  }
  // The teacher's login cannot start a review either.
  PgConnection teacher(teacher_);
  try {
    teacher.exec("SELECT * FROM korubera_api.start_review($1, '理科', 20)", {pgInt(user)});
    ADD_FAILURE() << "a teacher started a review";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.sqlState(), QStringLiteral("42501"));
  }
}

// Reviews leave the limits of unfinished quizzes alone (a review is never
// finished), a question taken out of the book is skipped for the next due
// one, and a book given as a test offers no review, which would tell the
// verdicts the test keeps back.
TEST_F(ReviewServer, LimitsRepublishingAndTestsShapeTheReview) {
  PgConnection admin(admin_);
  const QDateTime monthAgo = QDateTime::currentDateTime().addDays(-30);
  for (qint64 question : {2, 4, 6}) keepAnswer(admin, user, question, monthAgo, question != 2);
  admin.exec("UPDATE korubera.limits SET value = 1 WHERE name = 'unfinished_per_user'");

  ClassroomClient learner(learner_);
  const std::optional<QuizStart> first = learner.startReview(user, kBook, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->questionCount, 1);
  EXPECT_EQ(learner.nextQuestion(first->token)->questionId, 2);
  // The review left unfinished keeps no quiz from starting.
  EXPECT_NO_THROW(learner.startQuiz(user, kBook));

  // The book published again without question 2: the next due take its place.
  QList<BookRow> rows;
  for (qint64 id : {1, 3, 4, 5, 6})
    rows.append({id,
                 QStringLiteral("問%1").arg(id),
                 QStringLiteral("正"),
                 QStringLiteral("誤a"),
                 QStringLiteral("誤b"),
                 {}});
  ClassroomClient teacher(teacher_);
  teacher.publishBook(kBook, rows);
  const std::optional<QuizStart> second = learner.startReview(user, kBook, 20);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->questionCount, 2);

  teacher.openTest(kBook);
  EXPECT_FALSE(learner.startReview(user, kBook, 20));
  teacher.closeTest(kBook);
  EXPECT_TRUE(learner.startReview(user, kBook, 20));

  try {
    learner.startReview(user, kBook, 0);
    ADD_FAILURE() << "a review of no questions";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::BadValue);
  }
}

}  // namespace

namespace {

// One kept answer of a learner: the question, the days before today, right,
// and whether it was given in a review.
struct Kept {
  qint64 question;
  int daysAgo;
  bool right;
  bool review;
};

}  // namespace

// The teacher's 今日の予想正答率 on the server: per question, the mean over
// the learners who answered it of their chance of recall today, each by the
// memory their own 今日の復習 uses (every answer, reviews included). Each
// step adds a learner's review answer, which changes that question's figure
// and no other's; the figures are the program's own model's.
TEST_F(ReviewServer, TheTeachersRecallIsTheClassMeanOfEveryLearnersMemoryReviewsIncluded) {
  PgConnection admin(admin_);
  const QDate today = QDate::currentDate();
  const auto when = [&](int daysAgo) { return QDateTime(today.addDays(-daysAgo), QTime(10, 0)); };
  QHash<qint64, QList<Kept>> kept = {
      {user, {{1, 30, true, false}, {2, 30, false, false}, {1, 12, true, false}}},
      {other, {{1, 30, false, false}, {3, 6, true, false}}},
  };
  for (auto it = kept.cbegin(); it != kept.cend(); ++it)
    for (const Kept& k : it.value())
      keepAnswer(admin, it.key(), k.question, when(k.daysAgo), k.right);

  const auto expected = [&] {
    QHash<qint64, double> sum;
    QHash<qint64, int> learners;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
      QList<Review::ReviewAnswer> answers;
      for (const Kept& k : it.value()) answers.append({k.question, when(k.daysAgo), k.right});
      Review::LearnerMemory memory;
      memory.replay(answers);
      for (auto q = memory.questions().cbegin(); q != memory.questions().cend(); ++q) {
        sum[q.key()] += memory.retrievabilityOn(q.key(), today);
        ++learners[q.key()];
      }
    }
    QHash<qint64, double> mean;
    for (auto it = sum.cbegin(); it != sum.cend(); ++it)
      mean.insert(it.key(), it.value() / learners.value(it.key()));
    return mean;
  };
  ClassroomClient teacher(teacher_);
  const auto expectProgramsFigures = [&]() -> QHash<qint64, double> {
    const QHash<qint64, double> server = teacher.questionRecall(kBook, today);
    const QHash<qint64, double> program = expected();
    EXPECT_EQ(server.keys().size(), program.keys().size());
    for (auto it = program.cbegin(); it != program.cend(); ++it) {
      SCOPED_TRACE(it.key());
      EXPECT_TRUE(server.contains(it.key()));
      EXPECT_TRUE(near(server.value(it.key()), it.value()))
          << server.value(it.key()) << " vs " << it.value();
    }
    return server;
  };
  QHash<qint64, double> before = expectProgramsFigures();
  ASSERT_EQ(before.size(), 3);

  const struct {
    const char* name;
    bool ofUser;  // else of the other learner
    Kept review;
  } steps[] = {
      {"a right review of a question forgotten", true, {2, 4, true, true}},
      {"a wrong review", false, {1, 2, false, true}},
      {"a review today", true, {1, 0, true, true}},
      {"a review of a question only the other learner had answered", true, {3, 1, false, true}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const qint64 who = s.ofUser ? user : other;
    keepAnswer(admin, who, s.review.question, when(s.review.daysAgo), s.review.right, 1);
    kept[who].append(s.review);
    const QHash<qint64, double> after = expectProgramsFigures();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
      SCOPED_TRACE(it.key());
      if (!before.contains(it.key())) continue;
      if (it.key() == s.review.question) {
        EXPECT_NE(it.value(), before.value(it.key()));
      } else {
        EXPECT_EQ(it.value(), before.value(it.key()));
      }
    }
    before = after;
  }
  // A book nobody took gives no figure.
  EXPECT_TRUE(teacher.questionRecall(QStringLiteral("ない本"), today).isEmpty());
}

// Only the teacher reads the class's memory: the learners' own logins, and a
// login in neither role, are refused it and the function behind it.
TEST_F(ReviewServer, NoLearnerReadsTheClassesRecall) {
  PgConnection admin(admin_);
  keepAnswer(admin, user, 1, QDateTime::currentDateTime().addDays(-3), true);
  keepAnswer(admin, other, 1, QDateTime::currentDateTime().addDays(-3), false);
  const char* const refused[] = {
      "SELECT * FROM korubera_report.question_recall('理科', current_date)",
      "SELECT * FROM korubera_report.question_recall('理科', current_date + 30)",
      "SELECT * FROM korubera.learner_memory(1, '理科', current_date)",
      "SELECT * FROM korubera.arranged_answers(1, 'a', 'b', 'c')",
  };
  for (const QString& login : {learner_, learner2_, nobody_}) {
    PgConnection connection(login);
    for (const char* sql : refused) {
      SCOPED_TRACE(sql);
      try {
        connection.exec(sql);
        ADD_FAILURE() << "allowed";
      } catch (const ServerError& error) {
        EXPECT_EQ(error.sqlState(), QStringLiteral("42501"));
      }
    }
  }
  PgConnection teacher(teacher_);
  EXPECT_EQ(teacher.exec(refused[0]).rows(), 1);
}

// One rule puts a question's texts on the buttons: the right answer on the
// button drawn, then the first and second wrong answers in cyclic order.
// Quizzes and reviews alike are arranged by it.
TEST_F(ReviewServer, QuizzesAndReviewsArrangeTheButtonsByOneRule) {
  PgConnection admin(admin_);
  // Which of (right, first wrong, second wrong) each button shows.
  const struct {
    int pos;
    std::array<int, 3> buttons;
  } arrangements[] = {{1, {0, 1, 2}}, {2, {2, 0, 1}}, {3, {1, 2, 0}}};
  const auto arranged = [](const std::array<int, 3>& buttons, const QStringList& texts) {
    return QStringList{texts[buttons[0]], texts[buttons[1]], texts[buttons[2]]};
  };
  const QStringList texts{QStringLiteral("正"), QStringLiteral("誤1"), QStringLiteral("誤2")};
  for (const auto& a : arrangements) {
    SCOPED_TRACE(a.pos);
    const PgResult row = admin.exec(
        "SELECT button1, button2, button3 FROM korubera.arranged_answers($1, '正', '誤1', '誤2')",
        {pgInt(a.pos)});
    EXPECT_EQ((QStringList{row.text(0, 0), row.text(0, 1), row.text(0, 2)}),
              arranged(a.buttons, texts));
  }

  ClassroomClient learner(learner_);
  learner.startQuiz(user, kBook);
  for (qint64 question = 1; question <= 40; ++question)
    keepAnswer(admin, other, question, QDateTime::currentDateTime().addDays(-30), false);
  ASSERT_TRUE(ClassroomClient(learner2_).startReview(other, kBook, 40));
  const PgResult shown = admin.exec(
      "SELECT z.kind, qq.answer_pos, qq.button1, qq.button2, qq.button3,"
      "       q.correct, q.mistake1, q.mistake2"
      " FROM korubera.quiz_questions qq JOIN korubera.quizzes z ON z.quiz_id = qq.quiz_id"
      " JOIN korubera.books b ON b.book_name = z.book_name"
      " JOIN korubera.questions q ON q.book_id = b.book_id AND q.question_id = qq.question_id"
      " WHERE qq.question <> '問'");  // not the kept answers' own quizzes
  ASSERT_EQ(shown.rows(), 80);
  QSet<int> positions;
  for (int row = 0; row < shown.rows(); ++row) {
    SCOPED_TRACE(row);
    const int pos = int(shown.toInt(row, 1));
    ASSERT_TRUE(pos >= 1 && pos <= 3);
    positions.insert(pos);
    EXPECT_EQ((QStringList{shown.text(row, 2), shown.text(row, 3), shown.text(row, 4)}),
              arranged(arrangements[pos - 1].buttons,
                       {shown.text(row, 5), shown.text(row, 6), shown.text(row, 7)}));
  }
  EXPECT_EQ(positions.size(), 3) << "every arrangement drawn among 80 questions";
}
