/*
 * Checks two analyses field by field as test expectations, so one mismatch does not hide later
 * ones. Counts, texts and flags must be equal, while optional figures must both be present or both
 * absent.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "ItemAnalysis.h"

// Two analyses alike in everything but the memory behind 今日の予想正答率:
// the counts, rates, coefficients and flags of the book and each question.

inline void expectSame(const std::optional<double>& a, const std::optional<double>& b,
                       const char* what) {
  // A failure here leaves only this helper, before *b could be read while empty; the caller goes
  // on to its next field.
  ASSERT_EQ(a.has_value(), b.has_value()) << what;
  if (a) EXPECT_NEAR(*a, *b, 1e-9) << what;
}

inline void expectSameStats(const ItemAnalysis::BookStats& a, const ItemAnalysis::BookStats& b) {
  EXPECT_EQ(a.quizzes, b.quizzes);
  expectSame(a.meanRate, b.meanRate, "mean rate");
  expectSame(a.rateSpread, b.rateSpread, "rate spread");
  expectSame(a.reliability, b.reliability, "reliability");
  EXPECT_EQ(a.reliabilityQuizzes, b.reliabilityQuizzes);
  EXPECT_EQ(a.reliabilityNote, b.reliabilityNote);
  EXPECT_EQ(a.changedAnswers, b.changedAnswers);
  EXPECT_EQ(a.removedAnswers, b.removedAnswers);
  // Ends the comparison on differing sizes, because the loop is bounded by a alone and would index
  // past a shorter b.
  ASSERT_EQ(a.questions.size(), b.questions.size());
  for (int i = 0; i < a.questions.size(); ++i) {
    SCOPED_TRACE(i);
    const ItemAnalysis::QuestionStats& x = a.questions[i];
    const ItemAnalysis::QuestionStats& y = b.questions[i];
    EXPECT_EQ(x.questionId, y.questionId);
    EXPECT_EQ(x.question, y.question);
    EXPECT_EQ(x.answers, y.answers);
    EXPECT_EQ(x.right, y.right);
    EXPECT_EQ(x.firstWrong, y.firstWrong);
    EXPECT_EQ(x.secondWrong, y.secondWrong);
    EXPECT_EQ(x.changedAnswers, y.changedAnswers);
    expectSame(x.facility, y.facility, "facility");
    expectSame(x.discrimination, y.discrimination, "discrimination");
    expectSame(x.meanSeconds, y.meanSeconds, "mean seconds");
    // Compares the whole lists, so wording and order count.
    EXPECT_EQ(x.flags, y.flags);
  }
}
