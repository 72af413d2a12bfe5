#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "BookQuestion.h"

// The questions of the books the import and export benchmarks write: each
// with a quoted word in its explanation, so that every format has to quote.
// `explanation` takes the question's number for %1.
inline QList<BookQuestion::Question> benchQuestions(
    int count, const QString& explanation = QStringLiteral("解説 %1 は\"引用\"を含む")) {
  QList<BookQuestion::Question> questions;
  questions.reserve(count);
  for (int i = 0; i < count; ++i)
    questions.append({QStringLiteral("問題 %1: 次のうち「正しい」ものは、どれか").arg(i),
                      QStringLiteral("正解%1").arg(i), QStringLiteral("誤り%1").arg(i),
                      QStringLiteral("間違い%1").arg(i), explanation.arg(i)});
  return questions;
}

// Writes `bytes` to `path`, or ends the benchmark saying it could not.
inline void writeBenchFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
}
