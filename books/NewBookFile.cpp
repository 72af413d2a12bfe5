#include "NewBookFile.h"

#include <QDir>
#include <QFileInfo>

#include "BookPath.h"
#include "SafeFile.h"
#include "StoreError.h"
#include "TableFile.h"

namespace NewBookFile {
namespace {

// The file a copy to `path` replaces: the end of its symbolic links, as
// SafeFile follows them, or `path` itself.
QString replacedFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return info.absoluteFilePath();
  const QString resolved = info.canonicalFilePath();
  return resolved.isEmpty() ? info.symLinkTarget() : resolved;  // a dangling link
}

// The data folder file `file` names, or an empty string: the results, the
// users, the template itself and the settings, which a new book must never
// replace. Names are compared without regard to letter case, as the store
// finds its tables.
QString dataFolderFileAt(const QString& exeFolder, const QString& settingsFile,
                         const QString& file) {
  const QFileInfo info(file);
  const QFileInfo settings(settingsFile);
  const auto sameFolder = [&](const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && QFileInfo(info.absolutePath()).canonicalFilePath() == canonical;
  };
  if (sameFolder(settings.absolutePath()) &&
      info.fileName().compare(settings.fileName(), Qt::CaseInsensitive) == 0)
    return settings.fileName();
  if (!sameFolder(exeFolder)) return {};
  for (const QString& name : {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate})
    if (info.fileName().compare(name, Qt::CaseInsensitive) == 0) return name;
  return {};
}

// Refuses `target` when it, or the file it leads to, is one of the data
// folder's own files.
void requireNoDataFolderFile(const QString& exeFolder, const QString& settingsFile,
                             const QString& target) {
  for (const QString& file : {QFileInfo(target).absoluteFilePath(), replacedFile(target)}) {
    const QString name = dataFolderFileAt(exeFolder, settingsFile, file);
    if (!name.isEmpty())
      throwStoreError(
          target, StoreAction::Create, StoreCause::Exists,
          QStringLiteral("データフォルダーの %1 は問題集で置き換えられません").arg(name));
  }
}

}  // namespace

void make(const QString& exeFolder, const QString& bookPath, const TSession& session,
          const QString& settingsFile) {
  const QString settings =
      settingsFile.isEmpty() ? dataFolderSettingsFile(exeFolder) : settingsFile;
  const QString templateIndex = TableFile::resolve(exeFolder, DataFiles::kTemplateIndex);
  const QString indexPath = indexPathOf(bookPath);
  // Both targets are checked before either is written.
  requireNoDataFolderFile(exeFolder, settings, bookPath);
  if (!templateIndex.isEmpty()) requireNoDataFolderFile(exeFolder, settings, indexPath);

  const QString templateFile = TableFile::resolve(exeFolder, DataFiles::kTemplate);
  if (templateFile.isEmpty())
    throwStoreError(QDir(exeFolder).filePath(DataFiles::kTemplate), StoreAction::Open,
                    StoreCause::Missing);
  TableFile::copyAsNew(templateFile, bookPath, session);
  if (!templateIndex.isEmpty()) SafeFile::copy(templateIndex, indexPath);
}

QString indexPathOf(const QString& bookPath) {
  const QFileInfo info(bookPath);
  return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".PX"));
}

}  // namespace NewBookFile
