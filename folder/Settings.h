#pragma once

#include <QByteArray>
#include <QString>

#include "MaintenanceWord.h"

// The settings file beside the executable (INI format). Every key and default
// of the program is here and nowhere else.
//   [Book]  Path      the current book's full path
//   [Admin] WordHash  the maintenance word's hash with the table format's
//                     salt, the tables' password (never the word itself)
//   [Admin] WordSalt  the folder's random salt for WordCheck
//   [Admin] WordCheck the word's hash with WordSalt, what the login compares
//                     (missing in folders set up before it: the login then
//                     compares WordHash)
//   [Admin] NearWordHash  the hash of the word with its spaces trimmed and
//                     its letter case folded, to refuse near misses as names
//   [Quiz]  Review    whether the questions answered wrongly are listed
//                     after a quiz (default true; false, 0, off or no: not)
//   [Quiz]  DailyReview  how many due questions 今日の復習 asks at most
//                     (default 20; 0: it is not offered)
//   [Server] Connection  the classroom server's libpq connection string
//                     (never a password: libpq's password file supplies it)
//   [Server] TeacherConnection  the same for maintenance on a teacher's PC:
//                     a login granted korubera_teacher (same rule)
// Older files written in code page 932 are read correctly; files are written
// in UTF-8.
class Settings {
 public:
  explicit Settings(QString filePath);

  const QString& filePath() const { return filePath_; }

  // [Book] Path; when the key is missing, exeFolder + "サンプル問題集.kqb".
  // A key that is there with an empty value reads as empty.
  QString bookPath(const QString& exeFolder) const;
  // Throws StoreError "<file> に書き込めません" when the file cannot be written.
  void setBookPath(const QString& path);

  // [Admin] WordHash; empty when no maintenance word is configured.
  QByteArray wordHash() const;
  // Sets WordHash alone and removes WordCheck, which belonged to the word
  // before: the login then compares WordHash, as in an older folder.
  void setWordHash(const QByteArray& hash);

  // [Admin] WordHash, WordSalt and WordCheck.
  MaintenanceWord::Stored storedWord() const;
  // Writes the three in one replacement of the file, so that the hash and
  // the check never belong to different words.
  void setStoredWord(const MaintenanceWord::Stored& word);

  // [Admin] NearWordHash (MaintenanceWord::nearHash); empty when missing.
  QByteArray nearWordHash() const;
  void setNearWordHash(const QByteArray& hash);

  // [Quiz] Review; true when the key is missing or holds anything but
  // "false", "0", "off" or "no" (letter case ignored).
  bool reviewMistakes() const;
  void setReviewMistakes(bool on);

  // [Quiz] DailyReview: a whole number from 0 up, at most
  // kDailyReviewMaximum; kDailyReviewDefault when the key is missing or
  // holds anything else. 0 turns 今日の復習 off.
  static constexpr int kDailyReviewDefault = 20;
  static constexpr int kDailyReviewMaximum = 1000;
  int dailyReviewLimit() const;
  void setDailyReviewLimit(int limit);

  // [Server] Connection, trimmed; empty when no classroom server is
  // configured and the program keeps its data folder.
  QString serverConnection() const;
  // [Server] TeacherConnection, trimmed; empty when not configured.
  QString teacherConnection() const;

 private:
  QString filePath_;
};
