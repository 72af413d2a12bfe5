/*
 * Writes questions into a new or an existing book, all or none. The entry points differ in their
 * source (a list, a file read again, a file judged while it is written) and meet in the first
 * run(), which makes the book if needed and calls appendSome. The source runs inside the
 * transaction of BookBulk::append, so whatever it throws rolls the rows back; for a new book the
 * files are deleted as well.
 */
#include "BookImport.h"

#include <QFile>
#include <QFileInfo>

#include "NewBookFile.h"
#include "Progress.h"
#include "QuestionFormats.h"
#include "QuestionPipe.h"
#include "StoreError.h"

namespace BookImport {
namespace {

// Removes what making the new book created, when the import did not finish.
void removeNewBook(const QString& bookPath, bool hadIndex) {
  // SQLite finds a rollback journal by the book's name, so one left behind could be played back
  // into a later book at the same path.
  QFile::remove(bookPath + QStringLiteral("-journal"));
  QFile::remove(bookPath);
  if (!hadIndex) QFile::remove(NewBookFile::indexPathOf(bookPath));
}

qint64 appendSome(const BookBulk::Source& source, const QString& bookPath, const TSession& session,
                  Progress& progress, BookBulk::Values values) {
  // A source without a row is told inside the transaction, so that nothing
  // is committed.
  return BookBulk::append(
      bookPath, session,
      [&](const BookBulk::Add& add) {
        qint64 given = 0;
        source([&](const BookQuestion::Question& question) {
          ++given;
          add(question);
        });
        if (given == 0)
          throwStoreError(bookPath, StoreAction::Write, StoreCause::NoRow,
                          QStringLiteral("取り込める行がありません"));
      },
      progress, values);
}

}  // namespace

qint64 run(const BookBulk::Source& source, Target target, const QString& bookPath,
           const QString& exeFolder, const TSession& session, Progress& progress,
           BookBulk::Values values) {
  // Returns before the try block below, whose handler deletes the book: an existing book must not
  // get there.
  if (target == Target::Append) return appendSome(source, bookPath, session, progress, values);

  // exists() follows a link and is false when its target is missing, so a dangling link needs the
  // second test.
  if (QFileInfo::exists(bookPath) || QFileInfo(bookPath).isSymLink())
    throwStoreError(bookPath, StoreAction::Create, StoreCause::Exists);
  // An index file of that name that is there already belongs to someone else.
  const bool hadIndex = QFileInfo::exists(NewBookFile::indexPathOf(bookPath));
  // Making the book is inside the try as well, so a half-made one is removed too. The error is
  // rethrown unchanged for the caller.
  try {
    NewBookFile::make(exeFolder, bookPath, session);
    return appendSome(source, bookPath, session, progress, values);
  } catch (...) {
    removeNewBook(bookPath, hadIndex);
    throw;
  }
}

qint64 run(const QList<BookQuestion::Question>& questions, Target target, const QString& bookPath,
           const QString& exeFolder, const TSession& session, Progress& progress) {
  const qint64 total = questions.size();
  return run(
      [&](const BookBulk::Add& add) {
        for (qint64 i = 0; i < total; ++i) {
          // Told at the start of each thousand and once more at the end: 2500 questions give 0,
          // 1000, 2000 and then 2500 of 2500.
          if (i % 1000 == 0) progress.advance(i, total);
          add(questions[i]);
        }
        progress.advance(total, total);
      },
      target, bookPath, exeFolder, session, progress);
}

qint64 run(const QList<BookQuestion::Question>& questions, Target target, const QString& bookPath,
           const QString& exeFolder, const TSession& session) {
  NoProgress progress;
  return run(questions, target, bookPath, exeFolder, session, progress);
}

qint64 runFile(const QString& csvPath, const QuestionImport::Preview& preview,
               const QuestionImport::QuestionKeys& bookKeys, Target target, const QString& bookPath,
               const QString& exeFolder, const TSession& session, Progress& progress) {
  return run(
      [&](const BookBulk::Add& add) {
        QuestionFormats::forEachGoodRow(csvPath, preview, bookKeys, progress, add);
      },
      target, bookPath, exeFolder, session, progress, BookBulk::Values::Judged);
}

qint64 runChecked(const QString& path, const QuestionImport::Options& options,
                  const QuestionImport::QuestionKeys& bookKeys, Target target,
                  const QString& bookPath, const QString& exeFolder, const TSession& session,
                  Progress& progress, const Accept& accept) {
  // The file is read and judged on a second core from now on, while this
  // one makes the book and then writes the rows judged so far.
  QuestionImport::Preview preview;
  // `preview` is declared before `pipe` so that it outlives it: the job assigns it from the other
  // thread, and on an error the pipe is destroyed first.
  QuestionPipe pipe([&](const QuestionImport::Take& take) {
    preview = QuestionFormats::previewTakingGoodRows(path, options, bookKeys, progress, take);
  });
  return run(
      [&](const BookBulk::Add& add) {
        pipe.drain(add);
        // Has to follow drain(), as the job assigns the preview after its last row is taken. The
        // transaction is still open, so a throw here discards the rows. It also comes before
        // appendSome's test for no rows, so `accept` sees the preview of a file without a good
        // row.
        accept(preview);
      },
      target, bookPath, exeFolder, session, progress, BookBulk::Values::Judged);
}

}  // namespace BookImport
