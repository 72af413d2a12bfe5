// The draw of a quiz's questions from its book: the default asks every
// question in order; a drawn quiz takes every set of questions, and a
// shuffled one every order, with the same chance (a chi-square test over
// many draws from a fixed seed, so that it fails only on a real bias).
#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>

#include "QuestionDraw.h"

namespace {

// The 99.9 % points of the chi-square distribution by degrees of freedom.
double chiSquareLimit(int degrees) {
  switch (degrees) {
    case 5:
      return 20.515;
    case 9:
      return 27.877;
    default:
      ADD_FAILURE() << degrees;
      return 0;
  }
}

template <typename Key>
double chiSquare(const QHash<Key, int>& counts, int categories, double expected) {
  double sum = 0;
  for (const int count : counts) sum += (count - expected) * (count - expected) / expected;
  sum += (categories - counts.size()) * expected;  // categories never drawn
  return sum;
}

}  // namespace

TEST(QuestionDraw, SettingsThatDrawNothingAskEveryQuestionInTheBooksOrder) {
  std::mt19937_64 random(23);
  const QList<qint64> inOrder{0, 1, 2, 3, 4};
  for (const DrawSettings settings :
       {DrawSettings{}, DrawSettings{5, false}, DrawSettings{9, false}})
    EXPECT_EQ(drawQuestions(5, settings, random), inOrder) << settings.count;
  EXPECT_TRUE(drawQuestions(0, DrawSettings{3, true}, random).isEmpty());

  const QList<qint64> three = drawQuestions(5, DrawSettings{3, false}, random);
  EXPECT_EQ(three.size(), 3);
  EXPECT_TRUE(std::is_sorted(three.begin(), three.end()));
  QList<qint64> all = drawQuestions(5, DrawSettings{0, true}, random);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, inOrder);
}

// 2 of 5 questions: the 10 pairs are drawn alike.
TEST(QuestionDraw, EverySetOfQuestionsIsDrawnWithTheSameChance) {
  std::mt19937_64 random(23);
  constexpr int kDraws = 20000;
  QHash<QList<qint64>, int> pairs;
  for (int i = 0; i < kDraws; ++i) ++pairs[drawQuestions(5, DrawSettings{2, false}, random)];
  EXPECT_EQ(pairs.size(), 10);
  EXPECT_LT(chiSquare(pairs, 10, kDraws / 10.0), chiSquareLimit(9));
}

// 3 of 3 shuffled: the 6 orders are drawn alike; and 3 of 10 shuffled: each
// question comes first equally often.
TEST(QuestionDraw, AShuffledQuizAsksInEveryOrderWithTheSameChance) {
  std::mt19937_64 random(23);
  constexpr int kDraws = 30000;
  QHash<QList<qint64>, int> orders;
  for (int i = 0; i < kDraws; ++i) ++orders[drawQuestions(3, DrawSettings{0, true}, random)];
  EXPECT_EQ(orders.size(), 6);
  EXPECT_LT(chiSquare(orders, 6, kDraws / 6.0), chiSquareLimit(5));

  QHash<qint64, int> first;
  for (int i = 0; i < kDraws; ++i)
    ++first[drawQuestions(10, DrawSettings{3, true}, random).first()];
  EXPECT_LT(chiSquare(first, 10, kDraws / 10.0), chiSquareLimit(9));
}
