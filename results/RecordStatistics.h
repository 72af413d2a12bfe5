#pragma once

#include <QString>

class TSession;

// The query planner's statistics of Krecord.DB (sqlite_stat1, written by
// ANALYZE). With them SQLite knows that the BookName index holds many
// results per book, and runs the reports' book list (SELECT DISTINCT
// BookName ... ORDER BY BookName) as one index seek per book instead of a
// walk over every result: with a million results of a hundred books, a
// hundred seeks instead of a million steps. The query text stays as it is.
namespace RecordStatistics {

// Below this many results a walk over the index costs next to nothing, and
// no statistics are written.
constexpr qint64 kMinResults = 1000;

// Writes the statistics of the results table at `recordPath` when it has
// none yet, or when the number of results has doubled or halved since they
// were taken; returns whether it wrote them. Results are only ever added, so
// this happens a few times in the life of a data folder. Throws StoreError
// (busy, read-only, not our table); the caller may go on without them, as
// they only make the listing faster.
bool refreshIfStale(const QString& recordPath, const TSession& session);

}  // namespace RecordStatistics
