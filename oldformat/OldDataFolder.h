#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Progress;

// Converting the data of the older program (Paradox tables) into this
// program's: books into books with the same rows and QuestionIDs, users and
// results appended to the data folder's tables without duplicates.
namespace OldDataFolder {

struct Report {
  QStringList booksMade;     // paths of the books written
  QStringList booksSkipped;  // paths of books not written because a file is there
  int usersAdded = 0;
  int usersFound = 0;  // names that the data folder had already
  int resultsAdded = 0;
  int resultsPresent = 0;      // results the data folder had already
  int resultsWithoutUser = 0;  // results of a UserID that the old users lack
  int resultsImplausible = 0;  // results no quiz can have given (ResultCheck)
};

// Converts the old book (Paradox) at `oldBook` into a new book at
// `newBook`, made from the template of `dataFolder` and protected like it by
// `password`: the same rows with the same QuestionIDs, later rows numbered
// after every number the old table gave out. Throws StoreError naming the old
// file when it cannot be read, and then writes nothing; `newBook` must not
// exist.
void convertBook(const QString& oldBook, const QString& newBook, const QString& dataFolder,
                 const QByteArray& password);
// The same, reporting the old book's rows read to `progress`; when it asks
// to stop, throws StoreError with StoreCause::Cancelled having written
// nothing.
void convertBook(const QString& oldBook, const QString& newBook, const QString& dataFolder,
                 const QByteArray& password, Progress& progress);

// Converts the old data folder `oldFolder`: every book (*.kqb) into
// `bookFolder` under its own file name (a book whose file is there already
// is skipped and listed), and the users (Kuser.DB) and results (Krecord.DB)
// into those of `dataFolder`. A user whose name is there already keeps its
// UserID and the old results are given to it; a result that is there
// already (same user, book, rate and date) is not added again, so running
// the conversion twice adds nothing. Every old table is read and checked
// before anything is written; a table that cannot be read (StoreError
// naming it) leaves everything as it was. A folder with none of these
// tables is refused (StoreCause::Missing), so that running the conversion
// on the wrong folder does not look like success.
Report convert(const QString& oldFolder, const QString& dataFolder, const QString& bookFolder,
               const QByteArray& password);
// The same, reporting rows done of the total to `progress` (every old row
// counts twice: read, then written). It may be stopped while the tables are
// read and while books are written, and then throws StoreError with
// StoreCause::Cancelled having written nothing; once the users are being
// written, they and their results are finished.
Report convert(const QString& oldFolder, const QString& dataFolder, const QString& bookFolder,
               const QByteArray& password, Progress& progress);

// The report as lines for people.
QStringList describe(const Report& report);

}  // namespace OldDataFolder
