#pragma once

#include <QString>

class Progress;
class TSession;

// Puts the answers table (Kanswer.DB) of a data folder in the order of its
// books, so that the answers of one book lie together in the file and the
// question analysis reads them in one sweep instead of gathering them from
// all over it. A quiz stores its answers at the end of the table, so the
// answers of a book spread over the whole file as quizzes of other books
// come between; sorting gathers them again (the answers stored after it sit
// at the end until the next sorting). The program reads and writes the table
// the same way sorted or not: only the rows' order and rowids change.
namespace AnswerSorting {

// Rewrites the answers table of `dataFolder` with its rows ordered by book,
// then by the time and user of their result, their place in the quiz and
// their old order. Every row, column and index stays as it was.
//
// The sorted table is built beside it under a hidden name
// (".Kanswer.DB.sorted-N"), one book per transaction, while the table is
// write-locked (a quiz finished meanwhile keeps its result pending), and is
// then copied over the table in one transaction of the table's own journal.
// A kill at any moment therefore leaves the table as it was or sorted, and
// the program works on it either way. Run again, it goes on from the last
// book finished, or starts over when the table was written in between.
// Needs free disk space for two more copies of the table (the sorted one and
// the journal of the copy). `progress` counts the rows copied, then the
// pages copied over the table. Returns the number of rows sorted, 0 when the
// folder keeps no answers. Throws StoreError naming the table: Cancelled when
// `progress` asks to stop (what was done is kept for the next run), Busy when
// the table was written while the sorted copy was being made.
qint64 sortByBook(const QString& dataFolder, const TSession& session, Progress& progress);

}  // namespace AnswerSorting
