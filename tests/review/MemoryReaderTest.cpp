// A learner's memory read from the answers a data folder keeps: the
// learner's own answers to the book, stored as a quiz stores them, and no
// one else's.
#include <gtest/gtest.h>

#include "MemoryReader.h"
#include "ResultStore.h"
#include "TSession.h"
#include "TestDataFolder.h"

namespace {

const QDate kDay0(2026, 4, 1);

FinishedQuiz quiz(qint64 userId, const QString& book, int day, const QList<bool>& right) {
  FinishedQuiz finished{userId, book, 50, QDateTime(kDay0.addDays(day), QTime(9, 0)), {}};
  for (qsizetype i = 0; i < right.size(); ++i) {
    const qint64 id = i + 1;
    finished.answers.append({id, id, QStringLiteral("問題%1").arg(id), QStringLiteral("正"),
                             QStringLiteral("誤A"), QStringLiteral("誤B"),
                             right[i] ? AnswerKind::Right : AnswerKind::SecondWrong, 1, 2.0});
  }
  return finished;
}

}  // namespace

TEST(MemoryReader, ReplaysTheLearnersOwnAnswersToTheBook) {
  TestDataFolder folder;
  TSession session;
  const QString book = QStringLiteral("理科");
  // Nothing kept yet: no answers table, no memory.
  EXPECT_TRUE(MemoryReader::read(folder.exeFolder(), 1, book, session).questions().isEmpty());

  ASSERT_EQ(storeFinishedQuizzes(session, folder.exeFolder(),
                                 {quiz(1, book, 0, {true, false}), quiz(1, book, 4, {false, true}),
                                  quiz(2, book, 1, {false, false}),
                                  quiz(1, QStringLiteral("社会"), 2, {false, false, false})}),
            4);

  const Review::LearnerMemory memory = MemoryReader::read(folder.exeFolder(), 1, book, session);
  Review::LearnerMemory expected;
  expected.replay({{1, QDateTime(kDay0, QTime(9, 0)), true},
                   {2, QDateTime(kDay0, QTime(9, 0)), false},
                   {1, QDateTime(kDay0.addDays(4), QTime(9, 0)), false},
                   {2, QDateTime(kDay0.addDays(4), QTime(9, 0)), true}});
  ASSERT_EQ(memory.questions().size(), 2);  // not question 3, of another book
  for (const qint64 id : {1, 2}) {
    EXPECT_EQ(memory.questions()[id].reviews, 2) << id;  // not learner 2's
    EXPECT_DOUBLE_EQ(memory.questions()[id].state.stability,
                     expected.questions()[id].state.stability)
        << id;
    EXPECT_EQ(memory.dueDay(id), expected.dueDay(id)) << id;
  }
}
