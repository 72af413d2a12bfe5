#include "ItemAnalysis.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <cmath>

namespace ItemAnalysis {
namespace {

struct Mean {
  double sum = 0;
  int count = 0;
  void add(double value) {
    sum += value;
    ++count;
  }
  std::optional<double> value() const {
    return count > 0 ? std::optional<double>(sum / count) : std::nullopt;
  }
};

// Population variance: the spread of the quizzes that were taken, not an
// estimate for others.
double variance(const QList<double>& values) {
  if (values.isEmpty()) return 0;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= double(values.size());
  double sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  return sum / double(values.size());
}

// Rounding noise of sums of shares must not pass for spread.
constexpr double kNoSpread = 1e-12;

ShownQuestion shownNow(const BookBulk::Row& row) {
  return {row.id, row.question.question, row.question.correct, row.question.mistake1,
          row.question.mistake2};
}

QString percent(double share) { return QString::number(share * 100, 'f', 0); }

QStringList flagsOf(const QuestionStats& stats, const BookBulk::Row& row) {
  QStringList flags;
  if (stats.discrimination && *stats.discrimination < 0)
    flags << QStringLiteral(
        "識別力が負です（よくできる人ほど間違えています）。正解を確かめてください。");
  if (stats.answers < kMinAnswersToFlag) return flags;
  if (stats.firstWrong > stats.right)
    flags << QStringLiteral("誤答1「%1」が正解より多く選ばれています。").arg(row.question.mistake1);
  if (stats.secondWrong > stats.right)
    flags << QStringLiteral("誤答2「%1」が正解より多く選ばれています。").arg(row.question.mistake2);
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

QList<BookBulk::Row> bookFromAnswers(const QList<RecordedQuiz>& quizzes) {
  QMap<qint64, BookBulk::Row> latest;
  for (const RecordedQuiz& quiz : quizzes) {
    for (const RecordedAnswer& answer : quiz.answers) {
      BookBulk::Row row;
      row.id = answer.shown.questionId;
      row.question.question = answer.shown.question;
      row.question.correct = answer.shown.correct;
      row.question.mistake1 = answer.shown.mistake1;
      row.question.mistake2 = answer.shown.mistake2;
      latest.insert(row.id, row);
    }
  }
  return latest.values();
}

QStringList summaryLines(const BookStats& stats) {
  const auto number = [](const std::optional<double>& value, int decimals) {
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("—");
  };
  QStringList lines;
  lines << QStringLiteral("解答した回: %1　平均正解率: %2%　標準偏差: %3")
               .arg(stats.quizzes)
               .arg(number(stats.meanRate, 1), number(stats.rateSpread, 1));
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

BookStats analyse(const QList<BookBulk::Row>& book, const QList<RecordedQuiz>& quizzes) {
  BookStats stats;
  QHash<qint64, int> indexOf;  // QuestionID -> index into book
  for (int i = 0; i < book.size(); ++i) indexOf.insert(book[i].id, i);

  // Per question: the pairs (score, rest score) for the discrimination.
  struct Work {
    Mean seconds;
    QList<double> scores;
    QList<double> restScores;
  };
  QList<Work> work(book.size());
  stats.questions.reserve(book.size());
  for (const BookBulk::Row& row : book) {
    QuestionStats q;
    q.questionId = row.id;
    q.question = row.question.question;
    stats.questions.append(q);
  }

  QList<double> rates;
  QList<double> completeTotals;           // right answers of quizzes that answered every question
  QList<int> completeRight(book.size());  // per question, right among those quizzes

  for (const RecordedQuiz& quiz : quizzes) {
    // The quiz's counted answers: (question index, right).
    QList<std::pair<int, bool>> counted;
    for (const RecordedAnswer& answer : quiz.answers) {
      const auto found = indexOf.constFind(answer.shown.questionId);
      if (found == indexOf.constEnd()) {
        ++stats.removedAnswers;
        continue;
      }
      QuestionStats& q = stats.questions[*found];
      if (!(answer.shown == shownNow(book[*found]))) {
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
      work[*found].seconds.add(answer.seconds);
      counted.append({*found, answer.chosen == AnswerKind::Right});
    }
    if (counted.isEmpty()) continue;

    ++stats.quizzes;
    int right = 0;
    for (const auto& [index, isRight] : counted) right += isRight ? 1 : 0;
    const double n = double(counted.size());
    rates.append(right / n * 100);
    if (counted.size() > 1) {
      for (const auto& [index, isRight] : counted) {
        work[index].scores.append(isRight ? 1 : 0);
        work[index].restScores.append((right - (isRight ? 1 : 0)) / (n - 1));
      }
    }

    QSet<int> answered;
    for (const auto& [index, isRight] : counted) answered.insert(index);
    if (!book.isEmpty() && answered.size() == book.size()) {
      // A question answered twice in one quiz counts once, by its last answer.
      QHash<int, bool> last;
      for (const auto& [index, isRight] : counted) last.insert(index, isRight);
      int total = 0;
      for (auto it = last.cbegin(); it != last.cend(); ++it) {
        if (it.value()) {
          ++completeRight[it.key()];
          ++total;
        }
      }
      completeTotals.append(total);
    }
  }

  for (int i = 0; i < book.size(); ++i) {
    QuestionStats& q = stats.questions[i];
    if (q.answers > 0) q.facility = double(q.right) / q.answers;
    q.meanSeconds = work[i].seconds.value();
    q.discrimination = correlation(work[i].scores, work[i].restScores);
    q.flags = flagsOf(q, book[i]);
  }

  if (!rates.isEmpty()) {
    Mean mean;
    for (double rate : rates) mean.add(rate);
    stats.meanRate = mean.value();
    stats.rateSpread = std::sqrt(variance(rates));
  }

  // KR-20 over the quizzes that answered every current question.
  const int k = int(book.size());
  stats.reliabilityQuizzes = int(completeTotals.size());
  const double totalVariance = variance(completeTotals);
  if (k < 2) {
    stats.reliabilityNote = QStringLiteral("問題が2問以上必要です");
  } else if (completeTotals.size() < 2) {
    stats.reliabilityNote = QStringLiteral("全問に答えた回が2回以上必要です");
  } else if (totalVariance <= kNoSpread) {
    stats.reliabilityNote = QStringLiteral("全問に答えた回の得点がすべて同じです");
  } else {
    double itemVariances = 0;
    const double m = double(completeTotals.size());
    for (int i = 0; i < k; ++i) {
      const double p = completeRight[i] / m;
      itemVariances += p * (1 - p);
    }
    stats.reliability = k / double(k - 1) * (1 - itemVariances / totalVariance);
  }
  return stats;
}

}  // namespace ItemAnalysis
