#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include "JsonListFile.h"
#include "TestReview.h"

// The tests this computer's learners have finished and not yet reviewed:
// the server shows a test's right answers only once the teacher closes it,
// and only to the holder of the quiz's token, so the token is kept until
// then. Kept like the pending quizzes: JSON in the user's own data location
// (never in the shared data folder), one file per server connection,
// replaced whole through SafeFile under a lock file.
class TestQuizzes {
 public:
  explicit TestQuizzes(QString filePath);

  // The file kept for the server reached through `connectionString`.
  static TestQuizzes forConnection(const QString& connectionString);

  const QString& filePath() const { return filePath_; }

  // Oldest first; none when there is no file. Throws StoreError when the
  // file cannot be read.
  QList<TestQuiz> load() const;
  // Keeps `quiz` (once per token). Throws StoreError; the file is then as it was.
  void add(const TestQuiz& quiz);
  // Forgets the quiz of `token`, and the file once it is empty. Throws StoreError.
  void remove(const QUuid& token);

 private:
  JsonListFile file() const;

  QString filePath_;
};
