/*
 * Makes a book by copying the template table and then its index.
 */
#include "NewBookFile.h"

#include <QDir>
#include <QFileInfo>

#include "BookPath.h"
#include "SafeFile.h"
#include "StoreError.h"
#include "TableFile.h"

namespace NewBookFile {

void make(const QString& exeFolder, const QString& bookPath) {
  const QString templateFile = TableFile::resolve(exeFolder, DataFiles::kTemplate);
  if (templateFile.isEmpty())
    throwStoreError(QDir(exeFolder).filePath(DataFiles::kTemplate), StoreAction::Open,
                    StoreCause::Missing);
  SafeFile::copy(templateFile, bookPath);
  const QString templateIndex = TableFile::resolve(exeFolder, DataFiles::kTemplateIndex);
  // The index is optional, unlike the template. If this copy throws, the book copied above stays
  // in place.
  if (!templateIndex.isEmpty()) SafeFile::copy(templateIndex, indexPathOf(bookPath));
}

QString indexPathOf(const QString& bookPath) {
  const QFileInfo info(bookPath);
  // Only the last extension is replaced: "a.b.DB" gives "a.b.PX".
  return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".PX"));
}

}  // namespace NewBookFile
