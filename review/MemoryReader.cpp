#include "MemoryReader.h"

#include "AnswerRecords.h"

namespace MemoryReader {

Review::LearnerMemory read(const QString& dataFolder, qint64 userId, const QString& bookName,
                           TSession& session) {
  QList<Review::ReviewAnswer> answers;
  AnswerRecords::forEachLearnerAnswer(
      dataFolder, userId, bookName, session, [&](const AnswerRecords::LearnerAnswer& answer) {
        answers.append({answer.questionId, answer.when, answer.right});
      });
  Review::LearnerMemory memory;
  memory.replay(answers);
  return memory;
}

}  // namespace MemoryReader
