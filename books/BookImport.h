#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "BookBulk.h"
#include "BookQuestion.h"
#include "QuestionImport.h"

class Progress;
class TSession;

// Writing the chosen rows of an import into a book: all of them or none.
namespace BookImport {

enum class Target {
  NewBook,  // a book made from the data folder's template
  Append,   // rows added after those of an existing book
};

// Writes the questions of `source` into the book at `bookPath` in one
// transaction and returns how many. For a new book the file must not exist
// yet: it is made from the template of `exeFolder` (NewBookFile::make) and
// removed again when the import fails or is cancelled. Throws StoreError:
// StoreCause::NoRow when there is no question to write, StoreCause::Cancelled
// when `progress` stops it; then, as on any error, nothing is left written.
// `values` says whether the rows were judged by QuestionImport already
// (BookBulk::Values).
qint64 run(const BookBulk::Source& source, Target target, const QString& bookPath,
           const QString& exeFolder, const TSession& session, Progress& progress,
           BookBulk::Values values = BookBulk::Values::AsGiven);
// The same for questions in a list.
qint64 run(const QList<BookQuestion::Question>& questions, Target target, const QString& bookPath,
           const QString& exeFolder, const TSession& session, Progress& progress);
qint64 run(const QList<BookQuestion::Question>& questions, Target target, const QString& bookPath,
           const QString& exeFolder, const TSession& session);

// The rows without a problem of the file at `csvPath`, read again as
// `preview` read it in its format (QuestionFormats::forEachGoodRow, with the
// same `bookKeys`), written as run() writes them. A file that changed since the
// preview is refused and nothing is written.
qint64 runFile(const QString& csvPath, const QuestionImport::Preview& preview,
               const QuestionImport::QuestionKeys& bookKeys, Target target, const QString& bookPath,
               const QString& exeFolder, const TSession& session, Progress& progress);

// What the caller makes of a file's preview before its rows are committed:
// it throws (StoreError) to write nothing.
using Accept = std::function<void(const QuestionImport::Preview&)>;

// The file at `path` judged and its rows without a problem written as they
// are judged (QuestionFormats::previewTakingGoodRows), in one transaction
// that commits only after `accept` has passed the preview; a new book is
// removed again when it throws. The file is read on a thread of its own
// while the rows are written, so `progress` is told from that thread too.
// Returns how many rows were written. Throws as run() does and as
// QuestionFormats::preview throws.
qint64 runChecked(const QString& path, const QuestionImport::Options& options,
                  const QuestionImport::QuestionKeys& bookKeys, Target target,
                  const QString& bookPath, const QString& exeFolder, const TSession& session,
                  Progress& progress, const Accept& accept);

}  // namespace BookImport
