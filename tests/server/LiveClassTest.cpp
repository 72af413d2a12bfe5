// The teacher's live view of a class: what the server announces and to
// whom, and LiveClassListener following two learners on a real server,
// also across a dropped connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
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

  // The start, three answers and the finish were announced, those close
  // together once.
  QList<PgNotification> heard;
  for (int i = 0; i < 250 && heard.isEmpty(); ++i) {
    heard += eavesdropper.takeNotifications();
    QThread::msleep(20);
  }
  QThread::msleep(200);
  heard += eavesdropper.takeNotifications();
  ASSERT_GE(heard.size(), 1);
  ASSERT_LE(heard.size(), 5);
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

  // A learner reads neither the live views nor the tables behind them, and
  // neither reads nor writes when a book was last announced.
  for (const char* sql : {"SELECT * FROM korubera.answers", "SELECT * FROM korubera.results"})
    EXPECT_THROW(eavesdropper.exec(sql), ServerError) << sql;
  for (const char* sql :
       {"SELECT * FROM korubera_report.\"LiveQuizzes\"",
        "SELECT * FROM korubera_report.\"LiveAnswers\"",
        "SELECT * FROM korubera.live_announcements",
        "INSERT INTO korubera.live_announcements VALUES ('理科', now() + interval '1 day')",
        "UPDATE korubera.live_announcements SET announced_at = now() + interval '1 day'",
        "DELETE FROM korubera.live_announcements"}) {
    try {
      eavesdropper.exec(sql);
      ADD_FAILURE() << "a learner ran " << sql;
    } catch (const ServerError& error) {
      EXPECT_EQ(error.serverCause(), ServerCause::PermissionDenied) << sql;
    }
  }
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
  // The start and the answer, once when they came within 100 ms.
  const int heard = heardWhileAnswering();
  EXPECT_GE(heard, 1);
  EXPECT_LE(heard, 2);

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
  const int readingsBefore = listener.changeReadings();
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
  const int readings = listener.changeReadings() - readingsBefore;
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

// Learners answering at the same moment on their own connections: the
// server announces the book at most every 100 ms, yet the listener shows
// every answer and finish once, soon after the last.
TEST_F(LiveClassTest, ABurstOfAnswersIsAnnouncedRarelyAndEachAnswerIsShownOnce) {
  ClassroomClient(teacher_).publishBook(QStringLiteral("数学"), liveBook(5));
  const QString book = QStringLiteral("数学");
  LiveClassListener listener(teacher_, book, QDateTime::currentDateTime().addSecs(-5));
  listener.start();
  ASSERT_TRUE(listener.connected()) << listener.problem().toStdString();
  PgConnection eavesdropper(teacher_);
  eavesdropper.exec("LISTEN korubera_live");

  // Learner i answers question q right when (i + q) is even.
  constexpr int kLearners = 6;
  constexpr int kQuestions = 5;
  QElapsedTimer burst;
  burst.start();
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int i = 0; i < kLearners; ++i)
    threads.emplace_back([&, i] {
      try {
        LiveLearner learner(i % 2 ? learner2_ : learner_, QStringLiteral("生徒%1").arg(i), book);
        for (int q = 0; q < kQuestions; ++q) learner.answer((i + q) % 2 ? "誤1" : "正");
        learner.client.finish(learner.quiz.token);
      } catch (const ServerError& error) {
        ADD_FAILURE() << error.message().toStdString();
        ++failures;
      }
    });
  QList<PgNotification> heard;
  runUntil(
      [&] {
        heard += eavesdropper.takeNotifications();
        return listener.state().answerCount() == kLearners * kQuestions;
      },
      30000);
  for (std::thread& thread : threads) thread.join();
  const qint64 lastCall = burst.elapsed();
  ASSERT_EQ(failures, 0);

  // Every answer and finish on the server is shown, within the readings
  // that follow the last announcement.
  const qint64 shownAfter = runUntil([&] {
    const auto rows = learners(listener);
    return rows.size() == kLearners &&
           std::all_of(rows.cbegin(), rows.cend(),
                       [](const Live::LearnerRow& row) { return row.finished; });
  });
  ASSERT_GE(shownAfter, 0);
  EXPECT_LE(shownAfter, 1500);
  runUntil([] { return false; }, 400);  // nothing more may come
  heard += eavesdropper.takeNotifications();

  // 6 starts, 30 answers and 6 finishes asked to announce: at most one a
  // tenth of a second was sent.
  EXPECT_GE(heard.size(), 1);
  EXPECT_LE(heard.size(), lastCall / 100 + 1) << lastCall << " ms";
  EXPECT_LT(heard.size(), kLearners * (kQuestions + 2));
  EXPECT_EQ(listener.state().answerCount(), kLearners * kQuestions);
  EXPECT_EQ(serverCount("SELECT count(*) FROM korubera.answers"), kLearners * kQuestions);
  for (const Live::LearnerRow& row : learners(listener)) {
    const int i = row.userName.mid(2).toInt();
    const int right = i % 2 ? kQuestions / 2 : (kQuestions + 1) / 2;
    EXPECT_EQ(row.progress(), QStringLiteral("5 / 5")) << row.userName.toStdString();
    EXPECT_EQ(row.right, right) << row.userName.toStdString();
    EXPECT_EQ(row.rate, std::optional(100.0 * right / kQuestions)) << row.userName.toStdString();
  }
  int counted = 0;
  for (const Live::QuestionRow& q : listener.state().questions()) counted += q.answered;
  EXPECT_EQ(counted, kLearners * kQuestions);
  EXPECT_EQ(listener.fullReadings(), 1);
}

// An answer whose announcement was left to another's (one announced just
// now, or one being announced) is sent to nobody: the reading that follows
// the reading of the other's answer brings it, long before the renewal.
TEST_F(LiveClassTest, AnAnswerLeftUnannouncedIsShownByTheFollowingReading) {
  LiveClassListener listener(teacher_, kBook, QDateTime::currentDateTime().addSecs(-5));
  listener.setRenewalInterval(std::chrono::minutes(10));
  // Long enough that the second answer is in before the following reading.
  listener.setGatherInterval(std::chrono::milliseconds(1000));
  listener.start();
  PgConnection eavesdropper(teacher_);
  eavesdropper.exec("LISTEN korubera_live");
  LiveLearner hanako(learner_, QStringLiteral("花子"), kBook);
  LiveLearner taro(learner2_, QStringLiteral("太郎"), kBook);
  // Past the first renewal, which comes a second after connecting.
  runUntil([] { return false; }, 1300);
  ASSERT_EQ(learners(listener).size(), 2);
  eavesdropper.takeNotifications();

  PgConnection admin(admin_);
  const struct {
    const char* what;
    QList<const char*> hold;     // run before 太郎's answer
    QList<const char*> release;  // and after it is shown
  } cases[] = {
      {"another answer announced just now",
       {"UPDATE korubera.live_announcements SET announced_at = clock_timestamp() + interval '1 "
        "hour'"},
       {"UPDATE korubera.live_announcements SET announced_at = '-infinity'"}},
      {"another answer being announced",
       {"UPDATE korubera.live_announcements SET announced_at = '-infinity'", "BEGIN",
        "SELECT * FROM korubera.live_announcements FOR UPDATE"},
       {"COMMIT"}},
  };
  int answers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    runUntil([] { return false; }, 150);  // the last announcement is 100 ms old
    hanako.answer("正");
    ++answers;
    ASSERT_GE(runUntil([&] { return listener.state().answerCount() == answers; }), 0);
    for (const char* sql : c.hold) admin.exec(sql);
    taro.answer("誤2");
    ++answers;
    const qint64 ms = runUntil([&] { return listener.state().answerCount() == answers; }, 3000);
    for (const char* sql : c.release) admin.exec(sql);
    ASSERT_GE(ms, 0) << "太郎's answer was not shown";
    EXPECT_EQ(eavesdropper.takeNotifications().size(), 1);  // 花子's
  }
  const auto rows = learners(listener);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rowOf(rows, QStringLiteral("太郎"))->progress(), QStringLiteral("2 / 3"));
  EXPECT_EQ(rowOf(rows, QStringLiteral("太郎"))->right, 0);
  EXPECT_EQ(rowOf(rows, QStringLiteral("花子"))->right, 2);
  EXPECT_EQ(listener.fullReadings(), 1);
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
