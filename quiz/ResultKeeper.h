#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "FinishedQuiz.h"
#include "PendingResults.h"
#include "StoreError.h"

class TSession;

// What became of a finished quiz's result.
struct KeptResult {
  enum class Where {
    Stored,        // in Krecord.DB
    DataFolder,    // pending in the data folder
    UserLocation,  // pending in the user's own data location
    Nowhere,       // neither stored nor kept: lost
  };
  Where where = Where::Stored;
  std::optional<StoreError> storeError;  // why it was not stored
  std::optional<StoreError> keepError;   // why the data folder could not keep it
  QString pendingFile;                   // where it is kept
  // Results found pending that no quiz can have given (ResultCheck), each
  // described with its reason, and the file they were moved to.
  QStringList setAside;
  QString setAsideFile;
};

// The rule that a finished quiz's result is never lost. A result that cannot
// be stored (the table busy, the disk full or read-only, a value the table
// cannot hold) is kept pending, in the data folder or else in the user's own
// data location, and stored at the next chance: before the next result is
// stored, and when the program starts. Storing a pending result checks for an
// identical row in the same transaction, so a kill between storing it and
// rewriting the pending file never stores it twice.
class ResultKeeper {
 public:
  ResultKeeper(TSession& session, QString dataFolder);
  // With the pending files given (for tests).
  ResultKeeper(TSession& session, QString dataFolder, PendingResults inDataFolder,
               PendingResults inUserLocation);

  // Stores the results still pending, then `quiz`; keeps `quiz` pending when
  // it cannot be stored. Never throws a StoreError.
  KeptResult keep(const FinishedQuiz& quiz);

  // Stores the results still pending and takes them out of their files.
  // Never throws a StoreError. The error that stopped the storing, if any.
  std::optional<StoreError> storePending();

  // The pending results refused since this keeper was made (a rate outside
  // 0 to 100, a user Kuser.DB does not know, a time in the future), each
  // described with its reason; they were moved to setAsideFile(), not lost.
  // A rate is taken from the kept answers, when there are some.
  const QStringList& setAside() const { return setAside_; }
  const QString& setAsideFile() const { return setAsideFile_; }

 private:
  TSession& session_;
  QString dataFolder_;
  PendingResults inDataFolder_;
  PendingResults inUserLocation_;
  QStringList setAside_;
  QString setAsideFile_;
};

// The message that tells of results set aside (ResultKeeper::setAside), or
// nothing when there are none.
QString setAsideMessage(const QStringList& setAside, const QString& file);

// The message that tells the quiz taker what became of a result not stored.
QString keptResultMessage(const KeptResult& kept, const FinishedQuiz& quiz);
