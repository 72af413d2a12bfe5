/*
 * Copies the data folder's template table, and its index when there is one, to a new book's path
 * once the targets have passed the write check.
 */
#include "NewBookFile.h"

#include <QDir>
#include <QFileInfo>

#include "BookPath.h"
#include "SafeFile.h"
#include "StoreError.h"
#include "TableFile.h"
#include "WriteTarget.h"

namespace NewBookFile {
void make(const QString& exeFolder, const QString& bookPath, const TSession& session,
          const QString& settingsFile) {
  const QString templateIndex = TableFile::resolve(exeFolder, DataFiles::kTemplateIndex);
  const QString indexPath = indexPathOf(bookPath);
  // Both targets are checked before either is written.
  const WriteTarget targets(exeFolder, settingsFile);
  targets.require(bookPath);
  if (!templateIndex.isEmpty()) targets.require(indexPath);

  const QString templateFile = TableFile::resolve(exeFolder, DataFiles::kTemplate);
  if (templateFile.isEmpty())
    throwStoreError(QDir(exeFolder).filePath(DataFiles::kTemplate), StoreAction::Open,
                    StoreCause::Missing);
  TableFile::copyAsNew(templateFile, bookPath, session);
  // The index goes second: if this copy fails, the new book is already in place without its new
  // index.
  if (!templateIndex.isEmpty()) SafeFile::copy(templateIndex, indexPath);
}

QString indexPathOf(const QString& bookPath) {
  const QFileInfo info(bookPath);
  // completeBaseName drops only the last suffix, so "a/b.c.DB" gives "a/b.c.PX".
  return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".PX"));
}

}  // namespace NewBookFile
