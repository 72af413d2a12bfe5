#pragma once

#include <QString>

#include "LearnerMemory.h"

class TSession;

// A learner's memory of a book's questions, replayed from every answer the
// data folder keeps of the learner's quizzes and reviews of that book.
namespace MemoryReader {

// Empty when the data folder keeps no answers. Throws StoreError when the
// answers cannot be read.
Review::LearnerMemory read(const QString& dataFolder, qint64 userId, const QString& bookName,
                           TSession& session);

}  // namespace MemoryReader
