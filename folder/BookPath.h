#pragma once

#include <QString>

// Rules that turn a book file's path into its book name and book folder.
// Windows paths separate by "\", "/" and ":" (drive letters); POSIX paths by
// "/". The program uses its own platform's convention.
enum class PathStyle { Windows, Posix };

constexpr PathStyle nativePathStyle() {
#ifdef Q_OS_WIN
  return PathStyle::Windows;
#else
  return PathStyle::Posix;
#endif
}

// File name after the last separator, without the part from its last "." on;
// empty when the file name has no ".". "x.y.kqb" gives "x.y".
QString bookName(const QString& path, PathStyle style = nativePathStyle());

// The path up to and including its last separator; a final separator is then
// dropped unless it is the first character or follows ":" or another
// separator, so roots ("C:\", "\", "/") keep it.
QString bookFolder(const QString& path, PathStyle style = nativePathStyle());

// The table file a book is opened as: its book name followed by ".kqb".
QString bookTableFileName(const QString& bookName);

// The table file the book at `bookPath` is opened as: its book name's table
// in its book folder.
QString bookTablePath(const QString& bookPath);

// `folder` with exactly one trailing separator ("" stays "").
QString withTrailingSeparator(const QString& folder);

// ExeFolder + "TableDef.DB"; exeFolder carries its trailing separator.
QString templatePath(const QString& exeFolder);

// The executable's path with its extension replaced by ".ini" (added when it
// has none): "/opt/korubera/korubera" gives "/opt/korubera/korubera.ini".
QString settingsFilePath(const QString& executablePath);

// The settings file of the program "korubera" in its data folder `folder`,
// as the set-up command and the installed program name it.
QString dataFolderSettingsFile(const QString& folder);

// Fixed file names of the data folder.
namespace DataFiles {
inline const QString kRecord = QStringLiteral("Krecord.DB");
inline const QString kUser = QStringLiteral("Kuser.DB");
inline const QString kAnswer = QStringLiteral("Kanswer.DB");
inline const QString kTemplate = QStringLiteral("TableDef.DB");
inline const QString kTemplateIndex = QStringLiteral("TableDef.PX");
inline const QString kSampleBook = QStringLiteral("サンプル問題集.kqb");
}  // namespace DataFiles
