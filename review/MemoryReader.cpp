/*
 * Collects the learner's answers from the data folder into one vector and replays them together
 * into a fresh memory.
 */
#include "MemoryReader.h"

#include "AnswerRecords.h"

namespace MemoryReader {

Review::LearnerMemory read(const QString& dataFolder, qint64 userId, const QString& bookName,
                           TSession& session) {
  std::vector<Review::TimedAnswer> answers;
  QDateTime when;
  qint64 day = 0;
  int msecs = 0;
  AnswerRecords::forEachLearnerAnswer(
      dataFolder, userId, bookName, session, [&](const AnswerRecords::LearnerAnswer& answer) {
        // The answers of one quiz share its time: it is taken apart once.
        if (answers.empty() || answer.when != when) {
          // The empty test covers the first answer, whose time could equal the still invalid
          // `when`; day and msecs must be taken from it even then.
          when = answer.when;
          day = when.date().toJulianDay();
          msecs = when.time().msecsSinceStartOfDay();
        }
        answers.push_back({day, msecs, answer.questionId, answer.right});
      });
  Review::LearnerMemory memory;
  memory.replay(std::move(answers));
  return memory;
}

}  // namespace MemoryReader
