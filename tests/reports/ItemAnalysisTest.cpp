#include <gtest/gtest.h>

#include <QHash>
#include <cmath>
#include <optional>

#include "BookStatsExpect.h"
#include "Fsrs.h"
#include "ItemAnalysis.h"
#include "LearnerMemory.h"

// The numbers of the question analysis against cases computed by hand.
namespace {

constexpr double kTolerance = 1e-4;

QList<BookBulk::Row> bookOf(int questions) {
  QList<BookBulk::Row> book;
  for (int i = 1; i <= questions; ++i) {
    BookBulk::Row row;
    row.id = i * 10;  // QuestionIDs with gaps, as after deletions
    row.question = {QStringLiteral("問%1").arg(i),
                    QStringLiteral("正%1").arg(i),
                    QStringLiteral("誤A%1").arg(i),
                    QStringLiteral("誤B%1").arg(i),
                    {}};
    book.append(row);
  }
  return book;
}

// One quiz written one character per question of the book, in order:
// R right, 1 first wrong answer, 2 second wrong answer, - not answered,
// c answered right while the question read differently, x an answer to a
// question no longer in the book.
RecordedQuiz quiz(const QList<BookBulk::Row>& book, const char* answers, double seconds = 4) {
  RecordedQuiz quiz;
  for (int i = 0; answers[i]; ++i) {
    const char a = answers[i];
    if (a == '-') continue;
    RecordedAnswer answer;
    const BookBulk::Row& row = book.value(i);
    answer.shown = {row.id, row.question.question, row.question.correct, row.question.mistake1,
                    row.question.mistake2};
    answer.seconds = seconds;
    answer.chosen = a == '1'   ? AnswerKind::FirstWrong
                    : a == '2' ? AnswerKind::SecondWrong
                               : AnswerKind::Right;
    if (a == 'c') answer.shown.question += QStringLiteral("（旧）");
    if (a == 'x') answer.shown.questionId = 9999;
    quiz.answers.append(answer);
  }
  return quiz;
}

struct QuestionExpect {
  int answers, right, firstWrong, secondWrong, changed;
  std::optional<double> facility;
  std::optional<double> discrimination;
  QStringList flagWords;  // each must appear in one flag; empty: no flag
};

struct Case {
  const char* name;
  int questions;
  QList<const char*> quizzes;
  int quizCount;
  std::optional<double> meanRate;
  std::optional<double> spread;
  std::optional<double> reliability;
  QString reliabilityNote;
  int changed, removed;
  QList<QuestionExpect> perQuestion;
};

void expectNear(const std::optional<double>& actual, const std::optional<double>& expected,
                const char* what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (expected) EXPECT_NEAR(*actual, *expected, kTolerance) << what;
}

TEST(ItemAnalysis, HandComputedCases) {
  const std::nullopt_t none = std::nullopt;
  const QString easy = QStringLiteral("ほぼ全員が正解");
  const QString hard = QStringLiteral("ほとんど正解されていません");
  const QString negative = QStringLiteral("識別力が負");
  const QString firstWrong = QStringLiteral("誤答1「誤A1」が正解より多く");
  const Case cases[] = {
      {"one quiz: nothing varies, no correlation, no coefficient",
       3,
       {"RR1"},
       1,
       200.0 / 3,
       0.0,
       none,
       QStringLiteral("全問に答えた回が2回以上必要です"),
       0,
       0,
       {{1, 1, 0, 0, 0, 1.0, none, {}},
        {1, 1, 0, 0, 0, 1.0, none, {}},
        {1, 0, 1, 0, 0, 0.0, none, {}}}},
      // Four quizzes scoring 3, 2, 1, 0: p = 3/4, 1/2, 1/4; sum pq = 10/16;
      // total variance 1.25; KR-20 = 3/2 (1 - 0.625 / 1.25) = 0.75. Rates
      // 100, 66.7, 33.3, 0: mean 50, spread sqrt(1388.9) = 37.268.
      // Question 1: scores 1,1,1,0 against rests 1,.5,0,0: r = .375 /
      // sqrt(.75 * .6875) = .52223; question 2: .5 / sqrt(.5) = .70711.
      {"a graded group",
       3,
       {"RRR", "RR1", "R12", "212"},
       4,
       50.0,
       37.2678,
       0.75,
       {},
       0,
       0,
       {{4, 3, 0, 1, 0, 0.75, 0.52223, {}},
        {4, 2, 2, 0, 0, 0.5, 0.70711, {}},
        {4, 1, 1, 2, 0, 0.25, 0.52223, {}}}},
      {"everyone right: zero variance, flagged easy",
       2,
       {"RR", "RR", "RR", "RR", "RR"},
       5,
       100.0,
       0.0,
       none,
       QStringLiteral("全問に答えた回の得点がすべて同じです"),
       0,
       0,
       {{5, 5, 0, 0, 0, 1.0, none, {easy}}, {5, 5, 0, 0, 0, 1.0, none, {easy}}}},
      // The two questions are answered right by different quizzes: each
      // question's score against the other's is r = -1. Question 1's first
      // wrong answer is chosen 3 times, the right one twice.
      {"negative discrimination and a wrong answer chosen more than the right one",
       2,
       {"1R", "1R", "1R", "R2", "R2"},
       5,
       50.0,
       0.0,
       none,
       QStringLiteral("全問に答えた回の得点がすべて同じです"),
       0,
       0,
       {{5, 2, 3, 0, 0, 0.4, -1.0, {negative, firstWrong}},
        {5, 3, 0, 2, 0, 0.6, -1.0, {negative}}}},
      {"nobody right: flagged hard",
       2,
       {"1R", "2R", "1R", "2R", "11"},
       5,
       40.0,
       20.0,
       // Totals 1, 1, 1, 1, 0: variance .16; p = 0, .8; sum pq = .16:
       // KR-20 = 2 (1 - .16 / .16) = 0.
       0.0,
       {},
       0,
       0,
       {{5, 0, 3, 2, 0, 0.0, none, {hard, firstWrong, QStringLiteral("誤答2「誤B1」")}},
        {5, 4, 1, 0, 0, 0.8, none, {}}}},
      // Changed texts are counted apart, answers to removed questions left
      // out; a quiz with only such answers is no quiz of the analysis.
      {"answers to changed and removed questions",
       2,
       {"cR", "R-", "cx", "x"},
       2,
       100.0,
       0.0,
       none,
       QStringLiteral("全問に答えた回が2回以上必要です"),
       2,
       2,
       {{1, 1, 0, 0, 2, 1.0, none, {}}, {1, 1, 0, 0, 0, 1.0, none, {}}}},
      // Quizzes drawn from the book ask some questions each: a question is
      // counted over the quizzes that asked it, and a quiz's score is over
      // the questions it asked. Rates 100, 50, 100: mean 250 / 3, spread
      // sqrt(1666.67 / 3) = 23.5702. No quiz asked every question.
      {"quizzes that each asked some of the questions",
       3,
       {"RR-", "-R1", "R-R"},
       3,
       250.0 / 3,
       23.5702,
       none,
       QStringLiteral("全問に答えた回が2回以上必要です"),
       0,
       0,
       {{2, 2, 0, 0, 0, 1.0, none, {}},
        {2, 2, 0, 0, 0, 1.0, none, {}},
        {2, 1, 1, 0, 0, 0.5, none, {}}}},
      {"no answers at all",
       2,
       {},
       0,
       none,
       none,
       none,
       QStringLiteral("全問に答えた回が2回以上必要です"),
       0,
       0,
       {{0, 0, 0, 0, 0, none, none, {}}, {0, 0, 0, 0, 0, none, none, {}}}},
      {"a book of one question has no coefficient",
       1,
       {"R", "1"},
       2,
       50.0,
       50.0,
       none,
       QStringLiteral("問題が2問以上必要です"),
       0,
       0,
       {{2, 1, 1, 0, 0, 0.5, none, {}}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<BookBulk::Row> book = bookOf(c.questions);
    QList<RecordedQuiz> quizzes;
    for (const char* answers : c.quizzes) quizzes.append(quiz(book, answers));
    const ItemAnalysis::BookStats stats = ItemAnalysis::analyse(book, quizzes);

    EXPECT_EQ(stats.quizzes, c.quizCount);
    expectNear(stats.meanRate, c.meanRate, "mean rate");
    expectNear(stats.rateSpread, c.spread, "spread");
    expectNear(stats.reliability, c.reliability, "reliability");
    EXPECT_EQ(stats.reliabilityNote.toStdString(), c.reliabilityNote.toStdString());
    EXPECT_EQ(stats.changedAnswers, c.changed);
    EXPECT_EQ(stats.removedAnswers, c.removed);
    ASSERT_EQ(stats.questions.size(), c.perQuestion.size());
    for (int i = 0; i < c.perQuestion.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const ItemAnalysis::QuestionStats& q = stats.questions[i];
      const QuestionExpect& e = c.perQuestion[i];
      EXPECT_EQ(q.questionId, book[i].id);
      EXPECT_EQ(q.answers, e.answers);
      EXPECT_EQ(q.right, e.right);
      EXPECT_EQ(q.firstWrong, e.firstWrong);
      EXPECT_EQ(q.secondWrong, e.secondWrong);
      EXPECT_EQ(q.changedAnswers, e.changed);
      expectNear(q.facility, e.facility, "facility");
      expectNear(q.discrimination, e.discrimination, "discrimination");
      EXPECT_EQ(q.flags.size(), e.flagWords.size()) << q.flags.join(u'|').toStdString();
      for (const QString& word : e.flagWords)
        EXPECT_TRUE(q.flags.join(u'|').contains(word))
            << word.toStdString() << " in " << q.flags.join(u'|').toStdString();
    }
  }
}

TEST(ItemAnalysis, MeanSecondsCountOnlyCountedAnswers) {
  const QList<BookBulk::Row> book = bookOf(1);
  const ItemAnalysis::BookStats stats =
      ItemAnalysis::analyse(book, {quiz(book, "R", 3), quiz(book, "1", 6), quiz(book, "c", 100)});
  ASSERT_TRUE(stats.questions[0].meanSeconds);
  EXPECT_DOUBLE_EQ(*stats.questions[0].meanSeconds, 4.5);
}

TEST(ItemAnalysis, BookFromAnswersTakesTheLatestTextsInQuestionOrder) {
  QList<BookBulk::Row> book = bookOf(2);
  std::swap(book[0], book[1]);  // answered in another order
  const RecordedQuiz older = quiz(book, "R1");
  book[1].question.question = QStringLiteral("新しい問1");
  const RecordedQuiz newer = quiz(book, "-R");
  const QList<BookBulk::Row> rebuilt = ItemAnalysis::bookFromAnswers({older, newer});
  ASSERT_EQ(rebuilt.size(), 2);
  EXPECT_EQ(rebuilt[0].id, 10);
  EXPECT_EQ(rebuilt[0].question.question, QStringLiteral("新しい問1"));
  EXPECT_EQ(rebuilt[1].id, 20);
  // The older answer to question 10 now counts apart.
  const ItemAnalysis::BookStats stats = ItemAnalysis::analyse(rebuilt, {older, newer});
  EXPECT_EQ(stats.questions[0].answers, 1);
  EXPECT_EQ(stats.questions[0].changedAnswers, 1);
}

TEST(ItemAnalysis, SummarySaysWhatIsLeftOut) {
  const QList<BookBulk::Row> book = bookOf(2);
  const QStringList lines = ItemAnalysis::summaryLines(
      ItemAnalysis::analyse(book, {quiz(book, "RR"), quiz(book, "R1"), quiz(book, "cx")}));
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("解答した回: 2　平均正解率: 75.0%　標準偏差: 25.0"));
  // Totals 2 and 1, p = 1 and .5: KR-20 = 2 (1 - .25 / .25) = 0.
  EXPECT_EQ(lines[1], QStringLiteral("信頼性係数 (KR-20): 0.00（全問に答えた 2 回から）"));
  EXPECT_TRUE(lines[2].contains(QStringLiteral("変わる前の解答 1 件")));
  EXPECT_TRUE(lines[3].contains(QStringLiteral("今はない問題への解答 1 件")));
}

TEST(ItemAnalysis, CorrelationOfConstantOrShortSeriesIsNone) {
  EXPECT_FALSE(ItemAnalysis::correlation({1}, {1}));
  EXPECT_FALSE(ItemAnalysis::correlation({1, 1, 1}, {0, 1, 2}));
  EXPECT_FALSE(ItemAnalysis::correlation({0, 1, 2}, {5, 5, 5}));
  EXPECT_NEAR(*ItemAnalysis::correlation({1, 2, 3}, {2, 4, 6}), 1.0, 1e-12);
  EXPECT_NEAR(*ItemAnalysis::correlation({1, 2, 3}, {3, 2, 1}), -1.0, 1e-12);
}

}  // namespace

// Beside the facility, each learner's memory of the question by the model,
// from that learner's counted answers: the mean chance of recalling it on
// the day of the analysis over the learners who answered it, and the share
// expected right, a guess counted in. A learner's second quiz updates that
// learner's memory, not another's.
TEST(ItemAnalysis, ExpectedRightTodayIsTheLearnersMeanRetrievabilityWithGuessesCountedIn) {
  const QList<BookBulk::Row> book = bookOf(3);
  const QDate day0(2026, 4, 1);
  const auto taken = [&](qint64 userId, int day, const char* answers) {
    RecordedQuiz q = quiz(book, answers);
    q.result.userId = userId;
    q.result.when = QDateTime(day0.addDays(day), QTime(10, 0));
    return q;
  };
  const QDate today = day0.addDays(5);
  const ItemAnalysis::BookStats stats = ItemAnalysis::analyse(
      book, {taken(1, 0, "R1-"), taken(2, 0, "11-"), taken(1, 2, "RR-")}, today);

  const Fsrs::Model model;
  const Fsrs::MemoryState again = model.first(Fsrs::Grade::Again);
  const Fsrs::MemoryState good = model.first(Fsrs::Grade::Good);
  const Fsrs::MemoryState goodTwice = model.next(good, 2, Fsrs::Grade::Good);
  const Fsrs::MemoryState recovered = model.next(again, 2, Fsrs::Grade::Good);
  // Question 1: learner 1 right on days 0 and 2, learner 2 wrong on day 0.
  const double r1 =
      (model.retrievability(3, goodTwice.stability) + model.retrievability(5, again.stability)) / 2;
  // Question 2: learner 1 wrong then right, learner 2 wrong.
  const double r2 =
      (model.retrievability(3, recovered.stability) + model.retrievability(5, again.stability)) / 2;
  ASSERT_EQ(stats.questions.size(), 3);
  ASSERT_TRUE(stats.questions[0].meanRetrievability && stats.questions[1].meanRetrievability);
  EXPECT_NEAR(*stats.questions[0].meanRetrievability, r1, 1e-12);
  EXPECT_NEAR(*stats.questions[1].meanRetrievability, r2, 1e-12);
  EXPECT_NEAR(*stats.questions[0].expectedRightToday, r1 + (1 - r1) / 3, 1e-12);
  EXPECT_GT(*stats.questions[0].expectedRightToday, *stats.questions[1].expectedRightToday);
  // Never answered: nothing expected.
  EXPECT_FALSE(stats.questions[2].meanRetrievability);
  EXPECT_FALSE(stats.questions[2].expectedRightToday);
}

// The memory behind 今日の予想正答率 is each learner's memory as their own
// 今日の復習 replays it: every answer they gave to the question, in quizzes
// and in reviews, in the order given, whatever texts it showed. A review's
// answers change that figure and nothing else of the analysis.
TEST(ItemAnalysis, ReviewAnswersChangeOnlyTheExpectedShareRightToday) {
  const QList<BookBulk::Row> book = bookOf(3);
  const QDate day0(2026, 4, 1);
  const QDate today = day0.addDays(9);
  const auto when = [&](int day, int hour = 10) {
    return QDateTime(day0.addDays(day), QTime(hour, 0));
  };
  const auto taken = [&](qint64 userId, int day, const char* answers) {
    RecordedQuiz q = quiz(book, answers);
    q.result.userId = userId;
    q.result.when = when(day);
    return q;
  };
  // Learner 1 took the book on days 0 and 4, learner 2 on day 0; learner 2's
  // second question read differently then.
  const QList<RecordedQuiz> quizzes = {taken(1, 0, "R1R"), taken(2, 0, "1cR"), taken(1, 4, "RR-")};
  const struct {
    const char* name;
    QList<ReviewedAnswer> reviews;
    bool changes;  // 今日の予想正答率 differs from the analysis without reviews
  } cases[] = {
      {"no review", {}, false},
      {"a right review after the last quiz", {{1, 10, when(6), true}}, true},
      {"a wrong review after the last quiz", {{1, 10, when(6), false}}, true},
      {"a review between two quizzes", {{1, 20, when(2), true}}, true},
      {"another learner's review", {{2, 30, when(3), false}}, true},
      {"reviews given out of order", {{1, 10, when(7), false}, {2, 10, when(5), true}}, true},
      {"a review of a question no longer in the book", {{1, 99, when(6), false}}, false},
  };
  const ItemAnalysis::BookStats without = ItemAnalysis::analyse(book, quizzes, today);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ItemAnalysis::Accumulator accumulator(book, today);
    for (const ReviewedAnswer& review : c.reviews) accumulator.addReview(review);
    for (const RecordedQuiz& q : quizzes) accumulator.add(q);
    const ItemAnalysis::BookStats stats = accumulator.finish();
    expectSameStats(stats, without);

    // What each learner's own review replays: every answer, by its time.
    QHash<qint64, QList<Review::ReviewAnswer>> history;
    for (const RecordedQuiz& q : quizzes)
      for (const RecordedAnswer& a : q.answers)
        history[q.result.userId].append(
            {a.shown.questionId, q.result.when, a.chosen == AnswerKind::Right});
    for (const ReviewedAnswer& r : c.reviews)
      history[r.userId].append({r.questionId, r.when, r.right});
    QList<double> sum(book.size(), 0);
    QList<int> learners(book.size(), 0);
    for (const QList<Review::ReviewAnswer>& answers : std::as_const(history)) {
      Review::LearnerMemory memory;
      memory.replay(answers);
      for (qsizetype i = 0; i < book.size(); ++i) {
        if (!memory.questions().contains(book[i].id)) continue;
        sum[i] += memory.retrievabilityOn(book[i].id, today);
        ++learners[i];
      }
    }
    bool differs = false;
    for (qsizetype i = 0; i < book.size(); ++i) {
      SCOPED_TRACE(i);
      const ItemAnalysis::QuestionStats& q = stats.questions[i];
      ASSERT_TRUE(q.meanRetrievability && q.expectedRightToday);
      const double mean = sum[i] / learners[i];
      EXPECT_NEAR(*q.meanRetrievability, mean, 1e-12);
      EXPECT_NEAR(*q.expectedRightToday, Review::chanceRight(mean), 1e-12);
      differs = differs ||
                std::abs(*q.expectedRightToday - *without.questions[i].expectedRightToday) > 1e-9;
    }
    EXPECT_EQ(differs, c.changes);
  }
}

// The classroom server's figure is set in place of the replayed one; a
// question it does not name has none.
TEST(ItemAnalysis, TheServersRecallReplacesTheReplayedOne) {
  const QList<BookBulk::Row> book = bookOf(2);
  RecordedQuiz q = quiz(book, "RR");
  q.result.userId = 1;
  q.result.when = QDateTime(QDate(2026, 4, 1), QTime(10, 0));
  ItemAnalysis::BookStats stats = ItemAnalysis::analyse(book, {q}, QDate(2026, 4, 3));
  const ItemAnalysis::BookStats before = stats;
  ItemAnalysis::setRecall(stats, {{10, 0.4}});
  expectSameStats(stats, before);
  EXPECT_NEAR(*stats.questions[0].meanRetrievability, 0.4, 1e-12);
  EXPECT_NEAR(*stats.questions[0].expectedRightToday, 0.6, 1e-12);
  EXPECT_FALSE(stats.questions[1].meanRetrievability);
  EXPECT_FALSE(stats.questions[1].expectedRightToday);
}
