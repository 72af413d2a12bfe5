#pragma once

#include <QList>
#include <QString>

#include "FinishedQuiz.h"
#include "JsonListFile.h"

// A file of finished quizzes whose results could not be stored yet, kept
// until they are. The data folder keeps one ("Krecord.pending.json"); when
// the data folder cannot take it (a read-only medium, a full disk), the
// user's own data location keeps one per data folder.
//
// The file is JSON (a format number and a list of finished quizzes with
// their answers; files of format 1 hold results without answers), always
// replaced whole through SafeFile, so a kill leaves either the old list or
// the new one. Changes are made under a lock file beside it, so that two
// copies of the program never drop each other's results.
class PendingResults {
 public:
  explicit PendingResults(QString filePath);

  // The pending file of the data folder `dataFolder`.
  static PendingResults inDataFolder(const QString& dataFolder);
  // The pending file kept for `dataFolder` in the user's own data location
  // (QStandardPaths), named by a hash of the data folder's path.
  static PendingResults inUserLocation(const QString& dataFolder);

  const QString& filePath() const { return filePath_; }

  // The finished quizzes in the file, oldest first; none when there is no
  // file. Throws StoreError when the file is there but cannot be read or was
  // written in a newer format: such a file is never replaced.
  QList<FinishedQuiz> load() const;
  // Adds `quiz` at the end (creating the file and its folder). Throws
  // StoreError when the file cannot be written; it is then as it was.
  void add(const FinishedQuiz& quiz);
  // Adds `quizzes` at the end the same way, in one change of the file.
  void add(const QList<FinishedQuiz>& quizzes);
  // Removes every entry equal to one of `stored`, and the file itself once
  // it is empty. Throws StoreError when the file cannot be changed.
  void remove(const QList<FinishedQuiz>& stored);

  // The file beside this one ("Krecord.pending.rejected.json") that keeps
  // the entries refused as results no quiz can have given (ResultCheck), so
  // that they are neither stored nor lost.
  PendingResults setAside() const;

 private:
  JsonListFile file() const;

  QString filePath_;
};
