// The teacher's live view of a class: what the server announces and to
// whom, and LiveClassListener following two learners on a real server,
// also across a dropped connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include "LiveClassHelpers.h"
#include "LiveClassListener.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

const QString kBook = QStringLiteral("理科");

const Live::LearnerRow* rowOf(const QList<Live::LearnerRow>& rows, const QString& name) {
  for (const Live::LearnerRow& row : rows)
    if (row.userName == name) return &row;
  return nullptr;
}

class LiveClassTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ClassroomClient(teacher_).publishBook(kBook, liveBook(3));
  }

  // The learner rows as the window would show them now.
  QList<Live::LearnerRow> learners(const LiveClassListener& listener) const {
    return listener.state().learners(listener.serverNow(), 60);
  }
  qint64 serverCount(const char* sql) const { return PgConnection(admin_).exec(sql).toInt(0, 0); }
};

// A learner's login may LISTEN (PostgreSQL lets every role), so what is
// announced must tell it nothing private; the views stay closed to it.
TEST_F(LiveClassTest, ALearnerHearsOnlyWhichBookAndQuizChangedAndCannotReadTheViews) {
  PgConnection eavesdropper(learner2_);
  eavesdropper.exec("LISTEN korubera_live");
  PgConnection(teacher_).exec("SELECT korubera_api.watch_live($1, gen_random_uuid())",
                              {pgText(kBook)});

  LiveLearner hanako(learner_, QStringLiteral("花子"), kBook);
  hanako.answer("誤1");
  hanako.answer("正");
  hanako.answer("誤2");
  hanako.client.finish(hanako.quiz.token);

  QList<PgNotification> heard;
  for (int i = 0; i < 250 && heard.size() < 5; ++i) {
    heard += eavesdropper.takeNotifications();
    QThread::msleep(20);
  }
  // The start, three answers and the finish, each in its own transaction.
  ASSERT_EQ(heard.size(), 5);
  const qint64 quizId = serverCount("SELECT quiz_id FROM korubera.quizzes");
  for (const PgNotification& note : heard) {
    EXPECT_EQ(note.channel, QStringLiteral("korubera_live"));
    const QJsonObject payload = QJsonDocument::fromJson(note.payload.toUtf8()).object();
    EXPECT_EQ(payload.keys(), (QStringList{QStringLiteral("book"), QStringLiteral("quiz")}))
        << note.payload.toStdString();
    EXPECT_EQ(payload.value(QStringLiteral("book")).toString(), kBook);
    EXPECT_EQ(payload.value(QStringLiteral("quiz")).toInteger(), quizId);
    for (const char* secret : {"花子", "正", "誤", "Correct", "Mistake", "true", "false", "33.3"})
      EXPECT_FALSE(note.payload.contains(QString::fromUtf8(secret))) << note.payload.toStdString();
  }

  for (const char* sql : {"SELECT * FROM korubera_report.\"LiveQuizzes\"",
                          "SELECT * FROM korubera_report.\"LiveAnswers\""}) {
    try {
      eavesdropper.exec(sql);
      ADD_FAILURE() << "a learner read " << sql;
    } catch (const ServerError& error) {
      EXPECT_EQ(error.serverCause(), ServerCause::PermissionDenied) << sql;
    }
  }
  // Nor the tables behind them.
  for (const char* sql : {"SELECT * FROM korubera.answers", "SELECT * FROM korubera.results"})
    EXPECT_THROW(eavesdropper.exec(sql), ServerError) << sql;
}

// Announcing makes the database commit one transaction at a time, so a book
// no window watches is not announced; a learner cannot make it be, and a
// watch nobody renews ends.
TEST_F(LiveClassTest, OnlyAWatchedBookIsAnnouncedAndOnlyATeacherWatches) {
  PgConnection listener(learner2_);
  listener.exec("LISTEN korubera_live");
  const auto heardWhileAnswering = [&] {
    LiveLearner hanako(learner_, QStringLiteral("花子"), kBook);
    hanako.answer("正");
    QList<PgNotification> heard;
    for (int i = 0; i < 25; ++i) {
      heard += listener.takeNotifications();
      QThread::msleep(20);
    }
    return heard.size();
  };
  EXPECT_EQ(heardWhileAnswering(), 0);

  try {
    PgConnection(learner_).exec("SELECT korubera_api.watch_live($1, gen_random_uuid())",
                                {pgText(kBook)});
    ADD_FAILURE() << "a learner watched a book";
  } catch (const ServerError& error) {
    EXPECT_EQ(error.serverCause(), ServerCause::PermissionDenied);
  }
  EXPECT_EQ(heardWhileAnswering(), 0);

  PgConnection teacher(teacher_);
  teacher.exec("SELECT korubera_api.watch_live($1, '6f1d2c3b-0000-4000-8000-000000000001')",
               {pgText(kBook)});
  EXPECT_EQ(heardWhileAnswering(), 2);  // the start and the answer

  PgConnection(admin_).exec("UPDATE korubera.live_watches SET until = now() - interval '1 second'");
  EXPECT_EQ(heardWhileAnswering(), 0);
}

// The answer's own transaction announces nothing: the learner's client
// announces it by a call of its own, which alone commits without waiting
// for the disk. Proved with raw SQL on the learners' own logins.
TEST_F(LiveClassTest, AnAnswerIsAnnouncedByACallOfItsOwnThatAloneSkipsTheFlush) {
  PgConnection(teacher_).exec("SELECT korubera_api.watch_live($1, gen_random_uuid())",
                              {pgText(kBook)});
  PgConnection listener(learner2_);
  listener.exec("LISTEN korubera_live");
  const auto heard = [&] {
    QList<PgNotification> notes;
    for (int i = 0; i < 15; ++i) {
      notes += listener.takeNotifications();
      QThread::msleep(20);
    }
    return notes.size();
  };
  PgConnection learner(learner_);
  const qint64 user = learner.exec("SELECT korubera_api.register_user('花子')").toInt(0, 0);
  const PgValue token = pgUuid(
      learner
          .exec("SELECT token FROM korubera_api.start_quiz($1, $2)", {pgInt(user), pgText(kBook)})
          .toUuid(0, 0));
  EXPECT_EQ(heard(), 0);
  learner.exec("SELECT * FROM korubera_api.answer($1, 1, 1, 1.0)", {token});
  EXPECT_EQ(heard(), 0);
  learner.exec("SELECT korubera_api.announce($1)", {token});
  EXPECT_EQ(heard(), 1);
  // A token of no quiz announces nothing and tells nothing.
  learner.exec("SELECT korubera_api.announce(gen_random_uuid())");
  EXPECT_EQ(heard(), 0);

  // synchronous_commit as the announcing transaction would commit.
  struct Case {
    const char* what;
    const char* before;  // run first in the same transaction, or null
    bool watched;
    const char* commit;
  };
  const Case cases[] = {
      {"the announcement alone", nullptr, true, "off"},
      {"in the transaction of an answer, which stays synced",
       "SELECT * FROM korubera_api.answer($1, 2, 1, 1.0)", true, "on"},
      {"of a book nobody watches", nullptr, false, "on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.watched) PgConnection(admin_).exec("DELETE FROM korubera.live_watches");
    learner.exec("BEGIN");
    if (c.before) learner.exec(c.before, {token});
    learner.exec("SELECT korubera_api.announce($1)", {token});
    EXPECT_EQ(learner.exec("SHOW synchronous_commit").text(0, 0), QLatin1String(c.commit));
    learner.exec("COMMIT");
    // Only for that transaction.
    EXPECT_EQ(learner.exec("SHOW synchronous_commit").text(0, 0), QStringLiteral("on"));
  }
  EXPECT_EQ(serverCount("SELECT count(*) FROM korubera.answers"), 2);
}

// What a learner's login may call: the quiz's functions and the
// announcement, nothing of the teacher's. Asked on the learner's own login.
TEST_F(LiveClassTest, ALearnersLoginMayCallOnlyTheQuizFunctionsAndTheAnnouncement) {
  PgConnection learner(learner_);
  const PgResult functions = learner.exec(
      "SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
      " WHERE n.nspname LIKE 'korubera%' AND has_function_privilege(p.oid, 'EXECUTE')"
      " ORDER BY 1");
  QStringList names;
  for (int row = 0; row < functions.rows(); ++row) names << functions.text(row, 0);
  EXPECT_EQ(names, (QStringList{"announce", "answer", "finish", "list_books", "next_question",
                                "register_user", "schema_version", "start_quiz", "start_review",
                                "test_review"}));
}

// A client that recorded an answer and stopped before announcing it: the
// window's next renewal reads it, and an announcement that comes after all
// counts nothing twice.
TEST_F(LiveClassTest, AnAnswerNeverAnnouncedIsReadAtTheNextRenewal) {
  LiveClassListener listener(teacher_, kBook, QDateTime::currentDateTime().addSecs(-5));
  listener.setRenewalInterval(std::chrono::milliseconds(300));
  listener.start();
  LiveLearner hanako(learner_, QStringLiteral("花子"), kBook);
  ASSERT_GE(runUntil([&] { return learners(listener).size() == 1; }), 0);

  const PgValue token = pgUuid(hanako.quiz.token);
  hanako.client.connection().exec("SELECT * FROM korubera_api.answer($1, 1, 1, 1.0)", {token});
  ASSERT_GE(runUntil([&] { return listener.state().answerCount() == 1; }), 0);
  hanako.answer("正");
  hanako.client.connection().exec("SELECT korubera_api.announce($1)", {token});
  ASSERT_GE(runUntil([&] { return listener.state().answerCount() == 2; }), 0);
  runUntil([] { return false; }, 700);  // renewals and the late announcement
  EXPECT_EQ(listener.state().answerCount(), 2);
  EXPECT_EQ(learners(listener).value(0).answered, 2);
  EXPECT_EQ(listener.fullReadings(), 1);
}

TEST_F(LiveClassTest, EachAnswerAndFinishOfTwoLearnersIsShownAsItComes) {
  LiveClassListener listener(teacher_, kBook, QDateTime::currentDateTime().addSecs(-5));
  listener.start();
  ASSERT_TRUE(listener.connected()) << listener.problem().toStdString();
  EXPECT_TRUE(learners(listener).isEmpty());

  LiveLearner hanako(learner_, QStringLiteral("花子"), kBook);
  LiveLearner taro(learner2_, QStringLiteral("太郎"), kBook);
  ASSERT_GE(runUntil([&] { return learners(listener).size() == 2; }), 0);

  // Each answer in turn, each waited for before the next: seen by the
  // announcement alone, since nothing reads the server on a timer.
  const struct {
    LiveLearner* learner;
    QString name;
    const char* choice;
    int answered;
    int right;
  } steps[] = {
      {&hanako, QStringLiteral("花子"), "正", 1, 1},  {&taro, QStringLiteral("太郎"), "誤1", 1, 0},
      {&hanako, QStringLiteral("花子"), "誤2", 2, 1}, {&taro, QStringLiteral("太郎"), "正", 2, 1},
      {&hanako, QStringLiteral("花子"), "正", 3, 2},
  };
  for (const auto& step : steps) {
    step.learner->answer(step.choice);
    const qint64 ms = runUntil([&] {
      const auto rows = learners(listener);
      const Live::LearnerRow* row = rowOf(rows, step.name);
      return row && row->answered == step.answered;
    });
    ASSERT_GE(ms, 0) << step.name.toStdString() << " answer " << step.answered << " never shown";
    RecordProperty("update_ms", static_cast<int>(ms));
    const auto rows = learners(listener);
    EXPECT_EQ(rowOf(rows, step.name)->right, step.right);
    EXPECT_EQ(rowOf(rows, step.name)->progress(), QStringLiteral("%1 / 3").arg(step.answered));
    EXPECT_FALSE(rowOf(rows, step.name)->finished);
  }

  hanako.client.finish(hanako.quiz.token);
  ASSERT_GE(runUntil([&] {
              const auto rows = learners(listener);
              return rowOf(rows, QStringLiteral("花子"))->finished;
            }),
            0);
  const auto rows = learners(listener);
  EXPECT_EQ(rowOf(rows, QStringLiteral("花子"))->rate, std::optional(66.7));
  EXPECT_FALSE(rowOf(rows, QStringLiteral("太郎"))->finished);

  // Per question: 問1 right once, 誤1 once; 問2 誤2 once, right once; 問3 right once.
  const QList<Live::QuestionRow> questions = listener.state().questions();
  ASSERT_EQ(questions.size(), 3);
  const struct {
    int answered, right, mistake1, mistake2;
  } expected[] = {{2, 1, 1, 0}, {2, 1, 0, 1}, {1, 1, 0, 0}};
  for (int q = 0; q < 3; ++q) {
    EXPECT_EQ(questions[q].question, QStringLiteral("問%1").arg(q + 1));
    EXPECT_EQ(questions[q].mistake1, QStringLiteral("誤1"));
    EXPECT_EQ(questions[q].answered, expected[q].answered) << q;
    EXPECT_EQ(questions[q].right, expected[q].right) << q;
    EXPECT_EQ(questions[q].mistake1Chosen, expected[q].mistake1) << q;
    EXPECT_EQ(questions[q].mistake2Chosen, expected[q].mistake2) << q;
  }
  EXPECT_EQ(listener.fullReadings(), 1);
}

// A class answering together: the answers announced while the listener
// waits are read together, at most one reading per gathering interval, and
// still every answer and finish is taken in once.
TEST_F(LiveClassTest, AnswersAnnouncedTogetherAreReadTogetherAndEachOnce) {
  LiveClassListener listener(teacher_, kBook, QDateTime::currentDateTime().addSecs(-5));
  const std::chrono::milliseconds gather(400);
  listener.setGatherInterval(gather);
  listener.start();

  // Each learner's choices for questions 1 to 3, and what the rows must say.
  const struct {
    QString name;
    const char* choices[3];
    int right;
    double rate;
  } plan[] = {
      {QStringLiteral("花子"), {"正", "正", "正"}, 3, 100.0},
      {QStringLiteral("太郎"), {"誤1", "正", "誤2"}, 1, 33.3},
      {QStringLiteral("次郎"), {"誤1", "誤1", "正"}, 1, 33.3},
      {QStringLiteral("三郎"), {"誤2", "正", "誤1"}, 1, 33.3},
  };
  std::vector<std::unique_ptr<LiveLearner>> class_;
  for (const auto& l : plan)
    class_.push_back(
        std::make_unique<LiveLearner>(class_.size() % 2 ? learner2_ : learner_, l.name, kBook));
  ASSERT_GE(runUntil([&] { return learners(listener).size() == 4; }), 0);

  // Answers come one after another while the listener's loop runs, as from
  // a class; without gathering each would be a reading of its own.
  const int readingsBefore = listener.announcedReadings();
  QElapsedTimer burst;
  burst.start();
  for (int place = 0; place < 3; ++place)
    for (size_t i = 0; i < class_.size(); ++i) {
      class_[i]->answer(plan[i].choices[place]);
      runUntil([] { return false; }, 10);
    }
  for (const auto& learner : class_) learner->client.finish(learner->quiz.token);
  ASSERT_GE(runUntil([&] {
              const auto rows = learners(listener);
              return std::all_of(rows.cbegin(), rows.cend(),
                                 [](const Live::LearnerRow& row) { return row.finished; });
            }),
            0);
  const qint64 elapsed = burst.elapsed();
  const int readings = listener.announcedReadings() - readingsBefore;
  // 12 answers and 4 finishes were announced; a timer may fire a little early.
  EXPECT_LE(readings, elapsed / (gather.count() * 9 / 10) + 1) << elapsed << " ms";
  EXPECT_LT(readings, 16);

  runUntil([] { return false; }, 500);  // nothing more may come
  EXPECT_EQ(listener.state().answerCount(), 12);
  EXPECT_EQ(serverCount("SELECT count(*) FROM korubera.answers"), 12);
  const auto rows = learners(listener);
  ASSERT_EQ(rows.size(), 4);
  for (const auto& l : plan) {
    const Live::LearnerRow* row = rowOf(rows, l.name);
    ASSERT_TRUE(row) << l.name.toStdString();
    EXPECT_EQ(row->progress(), QStringLiteral("3 / 3")) << l.name.toStdString();
    EXPECT_EQ(row->right, l.right) << l.name.toStdString();
    EXPECT_EQ(row->rate, std::optional(l.rate)) << l.name.toStdString();
  }
  // Per question: right, 誤1 and 誤2 as the table above chose them.
  const QList<Live::QuestionRow> questions = listener.state().questions();
  ASSERT_EQ(questions.size(), 3);
  const struct { int right, mistake1, mistake2; } expected[] = {{1, 2, 1}, {3, 1, 0}, {2, 1, 1}};
  for (int q = 0; q < 3; ++q) {
    EXPECT_EQ(questions[q].answered, 4) << q;
    EXPECT_EQ(questions[q].right, expected[q].right) << q;
    EXPECT_EQ(questions[q].mistake1Chosen, expected[q].mistake1) << q;
    EXPECT_EQ(questions[q].mistake2Chosen, expected[q].mistake2) << q;
  }
  EXPECT_EQ(listener.fullReadings(), 1);
}

TEST_F(LiveClassTest, QuizzesOfOtherBooksOrStartedBeforeTheStartTimeAreLeftOut) {
  ClassroomClient(teacher_).publishBook(QStringLiteral("社会"), liveBook(2));
  LiveLearner early(learner_, QStringLiteral("早い人"), kBook);
  const QDateTime since = QDateTime::fromMSecsSinceEpoch(
      serverCount("SELECT (extract(epoch FROM now()) * 1000)::bigint") + 1);
  QThread::msleep(20);
  LiveClassListener listener(teacher_, kBook, since);
  listener.start();
  LiveLearner other(learner2_, QStringLiteral("他の本"), QStringLiteral("社会"));
  other.answer("正");
  early.answer("正");
  LiveLearner late(learner2_, QStringLiteral("遅い人"), kBook);
  late.answer("誤1");
  ASSERT_GE(runUntil([&] { return listener.state().answerCount() == 1; }), 0);
  runUntil([] { return false; }, 300);  // what else might come
  const auto rows = learners(listener);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].userName, QStringLiteral("遅い人"));
  EXPECT_EQ(listener.state().answerCount(), 1);
}

// The listener's backend is ended by the server: the banner's state, a
// reconnection, one full reading that brings what was answered meanwhile,
// and no answer counted twice.
TEST_F(LiveClassTest, ADroppedConnectionIsRestoredWithoutCountingAnythingTwice) {
  LiveClassListener listener(teacher_, kBook, QDateTime::currentDateTime().addSecs(-5));
  listener.setRetryInterval(std::chrono::milliseconds(300));
  listener.start();
  LiveLearner hanako(learner_, QStringLiteral("花子"), kBook);
  hanako.answer("正");
  ASSERT_GE(runUntil([&] { return listener.state().answerCount() == 1; }), 0);

  int drops = 0;
  QObject::connect(&listener, &LiveClassListener::connectionChanged, [&] {
    if (!listener.connected()) ++drops;
  });
  // The teacher's login has no other connection open.
  PgConnection(admin_).exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
      " WHERE datname = current_database() AND usename LIKE 'teacher\\_%'");
  // Answers recorded while it is away, one of them maybe announced to the
  // dying connection.
  hanako.answer("誤1");
  ASSERT_GE(runUntil([&] { return drops > 0; }), 0);
  EXPECT_FALSE(listener.problem().isEmpty());
  hanako.answer("誤2");
  ASSERT_GE(runUntil([&] { return listener.connected(); }), 0);
  EXPECT_TRUE(listener.problem().isEmpty());
  EXPECT_EQ(listener.fullReadings(), 2);
  ASSERT_GE(runUntil([&] { return listener.state().answerCount() == 3; }), 0);

  // Announced again after the return: still three, and the finish counted once.
  hanako.client.answer(hanako.quiz.token, 3, 1, 1.0);  // a repeat records nothing
  hanako.client.finish(hanako.quiz.token);
  ASSERT_GE(runUntil([&] { return learners(listener).value(0).finished; }), 0);
  runUntil([] { return false; }, 300);
  EXPECT_EQ(listener.state().answerCount(), 3);
  EXPECT_EQ(serverCount("SELECT count(*) FROM korubera.answers"), 3);
  const auto rows = learners(listener);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].answered, 3);
  EXPECT_EQ(rows[0].right, 1);
  EXPECT_EQ(rows[0].rate, std::optional(33.3));
  const QList<Live::QuestionRow> questions = listener.state().questions();
  int counted = 0;
  for (const Live::QuestionRow& q : questions) counted += q.answered;
  EXPECT_EQ(counted, 3);
}

// Rows made from quizzes as they were read, without a server.
TEST(LiveClassState, LearnersShowTheirLatestQuizAndTheIdleOnesAreMarked) {
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
  const auto answer = [&](qint64 question, const char* chosen, int atSecond) {
    return Live::Answer{question, QStringLiteral("問%1").arg(question), QString::fromUtf8(chosen),
                        QLatin1String(chosen) == QLatin1String("Correct"), t0.addSecs(atSecond)};
  };
  Live::Quiz old{1, QStringLiteral("花子"), t0, 2, std::nullopt, {{1, answer(1, "Mistake1", 5)}}};
  Live::Quiz again{3, QStringLiteral("花子"), t0.addSecs(10),
                   2, std::nullopt,           {{1, answer(1, "Correct", 20)}}};
  Live::Quiz done{2,    QStringLiteral("太郎"),
                  t0,   2,
                  50.0, {{1, answer(1, "Mistake2", 3)}, {2, answer(2, "Correct", 4)}}};
  Live::Quiz silent{4, QStringLiteral("次郎"), t0.addSecs(30), 2, std::nullopt, {}};
  Live::ClassState state;
  state.reset({{1, QStringLiteral("問1"), QStringLiteral("甲"), QStringLiteral("乙")},
               {2, QStringLiteral("問2"), QStringLiteral("丙"), QStringLiteral("丁")}},
              {old, done, silent});
  state.update({again});
  state.update({again});  // read twice: counted once

  const QList<Live::LearnerRow> rows = state.learners(t0.addSecs(100), 75);
  ASSERT_EQ(rows.size(), 3);
  const struct {
    QString name;
    QString progress;
    int right;
    bool finished;
    qint64 seconds;
    bool idle;
  } cases[] = {
      {QStringLiteral("次郎"), QStringLiteral("0 / 2"), 0, false, 70, false},  // since the start
      {QStringLiteral("太郎"), QStringLiteral("2 / 2"), 1, true, 96,
       false},  // finished: never idle
      {QStringLiteral("花子"), QStringLiteral("1 / 2"), 1, false, 80, true},  // the later quiz
  };
  for (const auto& c : cases) {
    const Live::LearnerRow* row = rowOf(rows, c.name);
    ASSERT_TRUE(row) << c.name.toStdString();
    EXPECT_EQ(row->progress(), c.progress) << c.name.toStdString();
    EXPECT_EQ(row->right, c.right) << c.name.toStdString();
    EXPECT_EQ(row->finished, c.finished) << c.name.toStdString();
    EXPECT_EQ(row->secondsSinceAnswer, c.seconds) << c.name.toStdString();
    EXPECT_EQ(row->idle, c.idle) << c.name.toStdString();
  }
  EXPECT_EQ(rowOf(rows, QStringLiteral("太郎"))->rate, std::optional(50.0));

  // Every quiz counts in the questions, the earlier one of 花子 too.
  const QList<Live::QuestionRow> questions = state.questions();
  ASSERT_EQ(questions.size(), 2);
  EXPECT_EQ(questions[0].answered, 3);
  EXPECT_EQ(questions[0].right, 1);
  EXPECT_EQ(questions[0].mistake1Chosen, 1);
  EXPECT_EQ(questions[0].mistake2Chosen, 1);
  EXPECT_EQ(questions[0].mistake1, QStringLiteral("甲"));
  EXPECT_NEAR(*questions[0].rightPercent(), 100.0 / 3, 1e-9);
  EXPECT_EQ(questions[1].answered, 1);
  EXPECT_EQ(state.answerCount(), 4);
}

}  // namespace
