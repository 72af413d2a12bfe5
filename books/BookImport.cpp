#include "BookImport.h"

#include <QFile>
#include <QFileInfo>

#include "NewBookFile.h"
#include "StoreError.h"

namespace BookImport {
namespace {

// Removes what making the new book created, when the import did not finish.
void removeNewBook(const QString& bookPath, bool hadIndex) {
  QFile::remove(bookPath + QStringLiteral("-journal"));
  QFile::remove(bookPath);
  if (!hadIndex) QFile::remove(NewBookFile::indexPathOf(bookPath));
}

}  // namespace

bool run(const QList<BookQuestion::Question>& questions, Target target, const QString& bookPath,
         const QString& exeFolder, const TSession& session, const BookBulk::Progress& progress) {
  if (questions.isEmpty())
    throwStoreError(bookPath, StoreAction::Write, StoreCause::NoRow,
                    QStringLiteral("取り込める行がありません"));
  if (target == Target::Append) return BookBulk::append(bookPath, session, questions, progress);

  if (QFileInfo::exists(bookPath) || QFileInfo(bookPath).isSymLink())
    throwStoreError(bookPath, StoreAction::Create, StoreCause::Exists);
  // An index file of that name that is there already belongs to someone else.
  const bool hadIndex = QFileInfo::exists(NewBookFile::indexPathOf(bookPath));
  try {
    NewBookFile::make(exeFolder, bookPath, session);
    if (BookBulk::append(bookPath, session, questions, progress)) return true;
  } catch (...) {
    removeNewBook(bookPath, hadIndex);
    throw;
  }
  removeNewBook(bookPath, hadIndex);
  return false;
}

}  // namespace BookImport
