/*
 * Turns recorded quizzes into figures per question and per book. The Accumulator constructor lays
 * out lists with one entry per book row; addReview queues answers from reviews, add counts one
 * quiz after another into running sums, and finish derives ratios, correlations, flags and
 * reliability from them. Reviews belong before the quizzes that follow them, and a learner's
 * quizzes in order of time, because the memory takes answers in the order they are replayed.
 * analyse runs the sequence for a list of quizzes, and bookFromAnswers can build a book from the
 * recorded texts.
 */
#include "ItemAnalysis.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <cmath>

#include "LearnerMemory.h"

namespace ItemAnalysis {
namespace {

struct Mean {
  double sum = 0;
  int count = 0;
  void add(double value) {
    sum += value;
    ++count;
  }
  // No value stands for "nothing added", which keeps it apart from a true mean of 0.
  std::optional<double> value() const {
    return count > 0 ? std::optional<double>(sum / count) : std::nullopt;
  }
};

// Rounding noise of sums of shares must not pass for spread.
constexpr double kNoSpread = 1e-12;

// Mean and sum of squared deviations kept as values arrive (Welford's
// method), so that no series is held and no large sums cancel.
struct Moments {
  int count = 0;
  double mean = 0;
  double squares = 0;
  void add(double value) {
    ++count;
    const double delta = value - mean;
    mean += delta / count;
    // One factor uses the old mean and the other the new one. Adding 2 and then 4 gives delta 2,
    // mean 3 and squares 2 * 1 = 2, so the variance is 1.
    squares += delta * (value - mean);
  }
  // Population variance: the spread of the quizzes that were taken, not an
  // estimate for others.
  double variance() const { return count > 0 ? squares / count : 0; }
};

// The same for pairs, with their co-moment, for Pearson's correlation.
struct CoMoments {
  int count = 0;
  double meanX = 0, meanY = 0;
  double sxx = 0, syy = 0, sxy = 0;
  void add(double x, double y) {
    ++count;
    const double dx = x - meanX;
    const double dy = y - meanY;
    meanX += dx / count;
    meanY += dy / count;
    sxx += dx * (x - meanX);
    syy += dy * (y - meanY);
    // Pairs the old deviation in x with the new one in y. The pairs (1, 0) and (0, 1) give sxy
    // -0.5 and sxx and syy 0.5, a correlation of -1.
    sxy += dx * (y - meanY);
  }
  std::optional<double> correlation() const {
    // With fewer than two pairs, or one side constant, the quotient would be undefined, so there
    // is no value.
    if (count < 2 || sxx <= kNoSpread || syy <= kNoSpread) return std::nullopt;
    return sxy / std::sqrt(sxx * syy);
  }
};

ShownQuestion shownNow(const BookBulk::Row& row) {
  return {row.id, row.question.question, row.question.correct, row.question.mistake1,
          row.question.mistake2};
}

QString percent(double share) { return QString::number(share * 100, 'f', 0); }

QStringList flagsOf(const QuestionStats& stats, const BookBulk::Row& row) {
  QStringList flags;
  // Tested before the minimum number of answers, so this flag does not depend on
  // kMinAnswersToFlag.
  if (stats.discrimination && *stats.discrimination < 0)
    flags << QStringLiteral(
        "識別力が負です（よくできる人ほど間違えています）。正解を確かめてください。");
  if (stats.answers < kMinAnswersToFlag) return flags;
  // Each wrong answer is compared with the right one on its own: 4 right, 5 first wrong and 1
  // second wrong flags the first alone.
  if (stats.firstWrong > stats.right)
    flags << QStringLiteral("誤答1「%1」が正解より多く選ばれています。").arg(row.question.mistake1);
  if (stats.secondWrong > stats.right)
    flags << QStringLiteral("誤答2「%1」が正解より多く選ばれています。").arg(row.question.mistake2);
  // facility is read without a check, so finish has to set it before calling flagsOf.
  if (*stats.facility <= kHardFacility)
    flags << QStringLiteral(
                 "ほとんど正解されていません（正解率 %1%）。問題文と正解を確かめてください。")
                 .arg(percent(*stats.facility));
  else if (*stats.facility >= kEasyFacility)
    flags << QStringLiteral("ほぼ全員が正解しています（正解率 %1%）。易しすぎるかもしれません。")
                 .arg(percent(*stats.facility));
  return flags;
}

}  // namespace

namespace {

// Questions absent from the hash lose both figures, so values from an earlier call cannot linger.
void setRecall(QList<QuestionStats>& questions, const QHash<qint64, double>& meanRetrievability) {
  for (QuestionStats& q : questions) {
    const auto found = meanRetrievability.constFind(q.questionId);
    if (found == meanRetrievability.constEnd()) {
      q.meanRetrievability.reset();
      q.expectedRightToday.reset();
    } else {
      q.meanRetrievability = *found;
      q.expectedRightToday = Review::chanceRight(*found);
    }
  }
}

}  // namespace

void setRecall(BookStats& stats, const QHash<qint64, double>& meanRetrievability) {
  setRecall(stats.questions, meanRetrievability);
}

void LatestTexts::add(const RecordedQuiz& quiz) {
  for (const RecordedAnswer& answer : quiz.answers) {
    BookBulk::Row row;
    row.id = answer.shown.questionId;
    row.question.question = answer.shown.question;
    row.question.correct = answer.shown.correct;
    row.question.mistake1 = answer.shown.mistake1;
    row.question.mistake2 = answer.shown.mistake2;
    // insert replaces the row of the same question, so the text added last wins. Quizzes must
    // therefore come oldest first for the newest text to remain.
    latest_.insert(row.id, row);
  }
}

QList<BookBulk::Row> bookFromAnswers(const QList<RecordedQuiz>& quizzes) {
  LatestTexts latest;
  for (const RecordedQuiz& quiz : quizzes) latest.add(quiz);
  return latest.book();
}

QStringList summaryLines(const BookStats& stats) {
  // A missing figure is shown as a dash instead of a misleading 0.
  const auto number = [](const std::optional<double>& value, int decimals) {
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("—");
  };
  QStringList lines;
  lines << QStringLiteral("解答した回: %1　平均正解率: %2%　標準偏差: %3")
               .arg(stats.quizzes)
               .arg(number(stats.meanRate, 1), number(stats.rateSpread, 1));
  // Either the coefficient or the reason for its absence is shown; finish fills in one of the two.
  if (stats.reliability)
    lines << QStringLiteral("信頼性係数 (KR-20): %1（全問に答えた %2 回から）")
                 .arg(number(stats.reliability, 2))
                 .arg(stats.reliabilityQuizzes);
  else
    lines << QStringLiteral("信頼性係数 (KR-20): 計算できません（%1）").arg(stats.reliabilityNote);
  if (stats.changedAnswers > 0)
    lines << QStringLiteral(
                 "問題文か答えが変わる前の解答 %1 件は、集計に含めず「変更前」の列に数えています。")
                 .arg(stats.changedAnswers);
  if (stats.removedAnswers > 0)
    lines << QStringLiteral("今はない問題への解答 %1 件は集計に含めていません。")
                 .arg(stats.removedAnswers);
  return lines;
}

// Surplus values of the longer list are ignored. For x = 1, 2, 3 and y = 2, 4, 6 the sums are sxy
// 4, sxx 2 and syy 8, so the result is 4 / sqrt(16) = 1.
std::optional<double> correlation(const QList<double>& x, const QList<double>& y) {
  const qsizetype n = std::min(x.size(), y.size());
  if (n < 2) return std::nullopt;
  double mx = 0, my = 0;
  for (qsizetype i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= double(n);
  my /= double(n);
  double sxy = 0, sxx = 0, syy = 0;
  for (qsizetype i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  if (sxx <= kNoSpread || syy <= kNoSpread) return std::nullopt;
  return sxy / std::sqrt(sxx * syy);
}

struct Accumulator::Sums {
  // The lists per question run parallel to book and share its index, which indexOf finds from the
  // ID; the order of book must not change after construction.
  QList<BookBulk::Row> book;
  QList<ShownQuestion> shown;  // the current texts, one per row of book
  QHash<qint64, int> indexOf;  // QuestionID -> index into book
  BookStats stats;
  // Per question.
  QList<Mean> seconds;
  QList<CoMoments> discrimination;  // (score, rest score) pairs
  QList<int> completeRight;         // right among quizzes that answered every question
  // Per quiz.
  Mean rates;
  Moments rateMoments;
  Moments completeTotals;  // right answers of quizzes that answered every question
  // The quiz being added: (question index, right), and a mark per question.
  QList<std::pair<int, bool>> counted;
  QList<int> lastRight;  // per question: -1 not answered, else its last answer right
  // Per learner: the memory of each question, from every answer to it.
  QDate today;
  QHash<qint64, Review::LearnerMemory> learners;
  // Per learner: the answers of reviews, replayed into the memory as the
  // quizzes reach their time; those before `next` are replayed.
  struct Reviews {
    QList<ReviewedAnswer> answers;
    qsizetype next = 0;
    bool sorted = false;
  };
  QHash<qint64, Reviews> reviews;
};

Accumulator::Accumulator(QList<BookBulk::Row> book, const QDate& today)
    : sums_(std::make_unique<Sums>()) {
  Sums& s = *sums_;
  s.book = std::move(book);
  s.today = today;
  // Taken from s.book, since the parameter has been moved from.
  const qsizetype n = s.book.size();
  s.shown.reserve(n);
  s.stats.questions.reserve(n);
  for (int i = 0; i < n; ++i) {
    const BookBulk::Row& row = s.book[i];
    s.indexOf.insert(row.id, i);
    s.shown.append(shownNow(row));
    QuestionStats q;
    q.questionId = row.id;
    q.question = row.question.question;
    s.stats.questions.append(q);
  }
  s.seconds.resize(n);
  s.discrimination.resize(n);
  s.completeRight.resize(n);
  // -1 means "not answered" and has to hold for every question whenever add starts; add restores
  // it at its end.
  s.lastRight.fill(-1, n);
}

Accumulator::~Accumulator() = default;

void Accumulator::addReview(const ReviewedAnswer& answer) {
  Sums& s = *sums_;
  // A question no longer in the book has no row to show its memory.
  if (!s.indexOf.contains(answer.questionId)) return;
  Sums::Reviews& reviews = s.reviews[answer.userId];
  reviews.answers.append(answer);
  // A new answer may be older than queued ones, so the next replay sorts the waiting part again.
  reviews.sorted = false;
}

void Accumulator::replayReviews(qint64 userId, const QDateTime& until) {
  Sums& s = *sums_;
  const auto found = s.reviews.find(userId);
  if (found == s.reviews.end()) return;
  Sums::Reviews& reviews = *found;
  if (!reviews.sorted) {
    // Sorts from next onwards, leaving what was already replayed in place. Being stable, it keeps
    // answers of the same time in the order they were added.
    std::stable_sort(
        reviews.answers.begin() + reviews.next, reviews.answers.end(),
        [](const ReviewedAnswer& a, const ReviewedAnswer& b) { return a.when < b.when; });
    reviews.sorted = true;
  }
  Review::LearnerMemory& memory = s.learners[userId];
  for (; reviews.next < reviews.answers.size(); ++reviews.next) {
    const ReviewedAnswer& answer = reviews.answers[reviews.next];
    // A review at the very time of the quiz waits until after it. An invalid `until` sets no
    // limit, which finish uses to replay the rest.
    if (until.isValid() && !(answer.when < until)) break;
    memory.add(answer.questionId, answer.when.date(), answer.right);
  }
}

void Accumulator::add(const RecordedQuiz& quiz) {
  Sums& s = *sums_;
  BookStats& stats = s.stats;
  s.counted.clear();
  // Earlier reviews must reach the memory before this quiz's answers. It also has to precede the
  // learner pointer below, as it may insert into learners and move its entries.
  replayReviews(quiz.result.userId, quiz.result.when);
  Review::LearnerMemory* learner = nullptr;
  for (const RecordedAnswer& answer : quiz.answers) {
    const auto found = s.indexOf.constFind(answer.shown.questionId);
    if (found == s.indexOf.constEnd()) {
      ++stats.removedAnswers;
      continue;
    }
    // The memory takes every answer to the question, as the learner's own
    // review does: what the learner recalls outlives a changed text.
    if (!learner) learner = &s.learners[quiz.result.userId];
    learner->add(answer.shown.questionId, quiz.result.when.date(),
                 answer.chosen == AnswerKind::Right);
    QuestionStats& q = stats.questions[*found];
    // An answer to a text that has since changed counts as changed and stays out of the question's
    // figures, although the memory above has taken it.
    if (!(answer.shown == s.shown[*found])) {
      ++q.changedAnswers;
      ++stats.changedAnswers;
      continue;
    }
    ++q.answers;
    switch (answer.chosen) {
      case AnswerKind::Right:
        ++q.right;
        break;
      case AnswerKind::FirstWrong:
        ++q.firstWrong;
        break;
      case AnswerKind::SecondWrong:
        ++q.secondWrong;
        break;
    }
    s.seconds[*found].add(answer.seconds);
    s.counted.append({*found, answer.chosen == AnswerKind::Right});
  }
  // A quiz left without countable answers must not enter the rates, where it would divide by zero.
  if (s.counted.isEmpty()) return;

  ++stats.quizzes;
  int right = 0;
  for (const auto& [index, isRight] : s.counted) right += isRight ? 1 : 0;
  const double n = double(s.counted.size());
  const double rate = right / n * 100;
  s.rates.add(rate);
  s.rateMoments.add(rate);
  // A lone answer has no rest to compare with, and n - 1 would be 0. With 3 of 4 right, a right
  // answer is paired with the rest score 2/3, a wrong one with 3/3.
  if (s.counted.size() > 1) {
    for (const auto& [index, isRight] : s.counted)
      s.discrimination[index].add(isRight ? 1 : 0, (right - (isRight ? 1 : 0)) / (n - 1));
  }

  // A question answered twice in one quiz counts once, by its last answer.
  qsizetype answered = 0;
  for (const auto& [index, isRight] : s.counted) {
    // The mark is still -1 at a question's first answer, so repeats do not raise answered; the
    // line below then overwrites the earlier result.
    if (s.lastRight[index] < 0) ++answered;
    s.lastRight[index] = isRight ? 1 : 0;
  }
  // Quizzes that cover the whole current book feed the reliability; the others have no comparable
  // total.
  if (!s.book.isEmpty() && answered == s.book.size()) {
    int total = 0;
    for (int i = 0; i < s.book.size(); ++i) {
      if (s.lastRight[i] == 1) {
        ++s.completeRight[i];
        ++total;
      }
    }
    s.completeTotals.add(total);
  }
  // Resets just the marks this quiz touched, which spares a pass over the whole book.
  for (const auto& [index, isRight] : s.counted) s.lastRight[index] = -1;
}

void Accumulator::addMemory(QList<QuestionStats>& questions) const {
  const Sums& s = *sums_;
  QList<double> sum(s.book.size(), 0);
  QList<int> learners(s.book.size(), 0);
  for (const Review::LearnerMemory& memory : s.learners) {
    for (auto it = memory.questions().cbegin(); it != memory.questions().cend(); ++it) {
      // The lookup cannot miss: both add and addReview drop questions outside the book before they
      // reach a memory.
      const int index = s.indexOf.value(it.key());
      sum[index] += memory.retrievabilityOn(it.key(), s.today);
      ++learners[index];
    }
  }
  QHash<qint64, double> mean;
  // The mean is over learners who have answered the question: 0.9 and 0.5 give 0.7. Questions
  // without learners stay out of the hash, and setRecall clears their figures.
  for (int i = 0; i < s.book.size(); ++i)
    if (learners[i] > 0) mean.insert(s.book[i].id, sum[i] / learners[i]);
  setRecall(questions, mean);
}

BookStats Accumulator::finish() {
  Sums& s = *sums_;
  // Reviews later than the learner's last quiz, or of learners without a quiz, are still waiting
  // and must be replayed before addMemory reads the memories.
  for (auto it = s.reviews.cbegin(); it != s.reviews.cend(); ++it) replayReviews(it.key(), {});
  // The derived figures go into a copy, so the running counts stay as add left them.
  BookStats stats = s.stats;
  for (int i = 0; i < s.book.size(); ++i) {
    QuestionStats& q = stats.questions[i];
    if (q.answers > 0) q.facility = double(q.right) / q.answers;
    q.meanSeconds = s.seconds[i].value();
    q.discrimination = s.discrimination[i].correlation();
    q.flags = flagsOf(q, s.book[i]);
  }
  addMemory(stats.questions);

  if (s.rates.count > 0) {
    stats.meanRate = s.rates.value();
    stats.rateSpread = std::sqrt(s.rateMoments.variance());
  }

  // KR-20 over the quizzes that answered every current question.
  const int k = int(s.book.size());
  stats.reliabilityQuizzes = s.completeTotals.count;
  const double totalVariance = s.completeTotals.variance();
  if (k < 2) {
    stats.reliabilityNote = QStringLiteral("問題が2問以上必要です");
  } else if (s.completeTotals.count < 2) {
    stats.reliabilityNote = QStringLiteral("全問に答えた回が2回以上必要です");
  } else if (totalVariance <= kNoSpread) {
    stats.reliabilityNote = QStringLiteral("全問に答えた回の得点がすべて同じです");
  } else {
    double itemVariances = 0;
    const double m = double(s.completeTotals.count);
    for (int i = 0; i < k; ++i) {
      // p * (1 - p) is the population variance of a right-or-wrong item, matching the division by
      // count in Moments::variance.
      const double p = s.completeRight[i] / m;
      itemVariances += p * (1 - p);
    }
    // For two questions and three quizzes with totals 2, 1 and 0, where one question was right
    // twice and the other once, the total variance is 2/3 and the item variances sum to 4/9,
    // giving 2 * (1 - 2/3), about 0.67.
    stats.reliability = k / double(k - 1) * (1 - itemVariances / totalVariance);
  }
  return stats;
}

// No reviews are added here, so the recall figures rest on the quizzes alone.
BookStats analyse(const QList<BookBulk::Row>& book, const QList<RecordedQuiz>& quizzes,
                  const QDate& today) {
  Accumulator accumulator(book, today);
  for (const RecordedQuiz& quiz : quizzes) accumulator.add(quiz);
  return accumulator.finish();
}

}  // namespace ItemAnalysis
