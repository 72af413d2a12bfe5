#include "NewBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "BookPath.h"
#include "TableFile.h"

namespace {

// True when `target` names one of the data folder's own files, which a new
// book must never replace (the results, the users, the template itself, the
// settings). Names are compared without regard to letter case, as the store
// finds its tables.
bool isDataFolderFile(const QString& exeFolder, const QString& settingsFile,
                      const QString& target) {
  const QFileInfo info(target);
  const QFileInfo settings(settingsFile);
  const auto sameFolder = [&](const QString& folder) {
    return QFileInfo(info.absolutePath()).canonicalFilePath() ==
           QFileInfo(folder).canonicalFilePath();
  };
  if (sameFolder(settings.absolutePath()) &&
      info.fileName().compare(settings.fileName(), Qt::CaseInsensitive) == 0)
    return true;
  if (!sameFolder(exeFolder)) return false;
  for (const QString& name : {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate})
    if (info.fileName().compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void copyReplacing(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) return;
  QSaveFile target(to);
  if (!target.open(QIODevice::WriteOnly)) return;
  while (!source.atEnd()) {
    const QByteArray chunk = source.read(1 << 16);
    if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
      target.cancelWriting();
      break;
    }
  }
  if (source.error() != QFileDevice::NoError) target.cancelWriting();
  target.commit();
}

QString withExtension(const QString& path, const QString& extension) {
  const QFileInfo info(path);
  return QDir(info.path()).filePath(info.completeBaseName() + extension);
}

}  // namespace

namespace NewBook {

void copyTemplate(const QString& exeFolder, const QString& settingsFile, const QString& bookPath) {
  const QString indexPath = withExtension(bookPath, QStringLiteral(".PX"));
  const QString templateFile = TableFile::resolve(exeFolder, DataFiles::kTemplate);
  if (!templateFile.isEmpty() && !isDataFolderFile(exeFolder, settingsFile, bookPath))
    copyReplacing(templateFile, bookPath);
  const QString templateIndex = TableFile::resolve(exeFolder, DataFiles::kTemplateIndex);
  if (!templateIndex.isEmpty() && !isDataFolderFile(exeFolder, settingsFile, indexPath))
    copyReplacing(templateIndex, indexPath);
}

}  // namespace NewBook
