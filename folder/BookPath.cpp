#include "BookPath.h"

namespace {

bool isSeparator(QChar c, PathStyle style) {
  if (style == PathStyle::Posix) return c == u'/';
  return c == u'\\' || c == u'/' || c == u':';
}

// Position of the last separator of `path`, or -1.
qsizetype lastSeparator(const QString& path, PathStyle style) {
  for (qsizetype i = path.size() - 1; i >= 0; --i)
    if (isSeparator(path[i], style)) return i;
  return -1;
}

// Paths are QStrings, so a double-byte character such as 表 or ソ is one
// QChar and its second byte can never be mistaken for "\".
QString fileNameOf(const QString& path, PathStyle style) {
  return path.mid(lastSeparator(path, style) + 1);
}

}  // namespace

QString bookName(const QString& path, PathStyle style) {
  const QString fileName = fileNameOf(path, style);
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.left(dot);
}

QString bookFolder(const QString& path, PathStyle style) {
  const qsizetype last = lastSeparator(path, style);
  if (last < 0) return {};
  QString folder = path.left(last + 1);
  // ":" ends a drive name and always stays; "\" and "/" are dropped unless the
  // folder is a root: the first character, or after ":" or another separator.
  const QChar final = folder.back();
  if (final == u':') return folder;
  if (last == 0 || isSeparator(folder[last - 1], style)) return folder;
  folder.chop(1);
  return folder;
}

QString bookTableFileName(const QString& bookName) { return bookName + QStringLiteral(".kqb"); }

QString bookTablePath(const QString& bookPath) {
  return withTrailingSeparator(bookFolder(bookPath)) + bookTableFileName(bookName(bookPath));
}

QString withTrailingSeparator(const QString& folder) {
  if (folder.isEmpty()) return folder;
  qsizetype end = folder.size();
  while (end > 1 && folder[end - 1] == u'/' && folder[end - 2] == u'/') --end;
  QString result = folder.left(end);
  if (!isSeparator(result.back(), nativePathStyle())) result += u'/';
  return result;
}

QString templatePath(const QString& exeFolder) {
  return withTrailingSeparator(exeFolder) + DataFiles::kTemplate;
}

QString dataFolderSettingsFile(const QString& folder) {
  return settingsFilePath(withTrailingSeparator(folder) + QStringLiteral("korubera"));
}

QString settingsFilePath(const QString& executablePath) {
  const qsizetype nameStart = lastSeparator(executablePath, nativePathStyle()) + 1;
  const qsizetype dot = executablePath.lastIndexOf(u'.');
  const QString base = dot > nameStart ? executablePath.left(dot) : executablePath;
  return base + QStringLiteral(".ini");
}
