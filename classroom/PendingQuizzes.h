#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include "JsonListFile.h"

// The quizzes answered to the end on the classroom server whose finish (the
// server storing the result) has not been confirmed yet. A quiz is listed
// before it is finished and taken out once the server has stored its result,
// so a lost connection or a kill in between never loses it; finishing again
// stores nothing twice on the server.
//
// The file is JSON in the user's own data location, one per server
// connection, always replaced whole through SafeFile under a lock file.
class PendingQuizzes {
 public:
  explicit PendingQuizzes(QString filePath);

  // The file kept for the server reached through `connectionString`.
  static PendingQuizzes forConnection(const QString& connectionString);

  const QString& filePath() const { return filePath_; }

  // The listed quizzes' tokens, oldest first; none when there is no file.
  // Throws StoreError when the file cannot be read.
  QList<QUuid> load() const;
  // Lists `token` (once). Throws StoreError; the file is then as it was.
  void add(const QUuid& token);
  // Takes `token` out, and the file once it is empty. Throws StoreError.
  void remove(const QUuid& token);

 private:
  JsonListFile file() const;

  QString filePath_;
};
