#pragma once

#include <QList>
#include <QString>

#include "BookBulk.h"
#include "BookQuestion.h"

class TSession;

// Writing the chosen rows of an import into a book: all of them or none.
namespace BookImport {

enum class Target {
  NewBook,  // a book made from the data folder's template
  Append,   // rows added after those of an existing book
};

// Writes `questions` into the book at `bookPath` in one transaction. For a
// new book the file must not exist yet: it is made from the template of
// `exeFolder` (NewBookFile::make) and removed again when the import fails or
// is cancelled. Returns false when `progress` cancelled; then, as on an
// error (StoreError), nothing is left written.
bool run(const QList<BookQuestion::Question>& questions, Target target, const QString& bookPath,
         const QString& exeFolder, const TSession& session,
         const BookBulk::Progress& progress = {});

}  // namespace BookImport
