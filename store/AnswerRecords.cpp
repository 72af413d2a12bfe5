#include "AnswerRecords.h"

namespace AnswerRecords {

// The table of kept answers (one row per answer, written with its Krecord.DB
// row) is not part of this data folder's format yet. Until it is, no data
// folder keeps answers, and the windows say so. These two functions are the
// only code that has to read it.

BookAnswers readBookAnswers(const QString& /*exeFolder*/, const QString& /*bookName*/,
                            const TSession& /*session*/) {
  return {};
}

QuizAnswers readQuizAnswers(const QString& /*exeFolder*/, const ResultKey& /*result*/,
                            const TSession& /*session*/) {
  return {};
}

}  // namespace AnswerRecords
