#include "WriteTarget.h"

#include <QDir>
#include <QFileInfo>

#include "BookPath.h"
#include "StoreError.h"

namespace {

// Results kept until they can be stored, and those set aside as impossible.
const QString kPendingResults = QStringLiteral("Krecord.pending.json");
const QString kSetAsideResults = QStringLiteral("Krecord.pending.rejected.json");

// The canonical form of `folder`, or its clean absolute path when it does
// not exist (then nothing in it exists either).
QString canonicalFolder(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A file as a folder and a name: the folder canonical, the name as written.
struct Place {
  QString folder;
  QString name;

  static Place of(const QString& path) {
    const QFileInfo info(path);
    return {canonicalFolder(info.absolutePath()), info.fileName()};
  }
};

// The places a write to `target` touches: the target as named, and the end
// of its symbolic links, which SafeFile replaces instead.
QList<Place> placesWritten(const QString& target) {
  QList<Place> places{Place::of(target)};
  QFileInfo info(target);
  // A dangling link has no canonical path; its chain is followed by hand,
  // as far as it goes.
  for (int hops = 0; info.isSymLink() && hops < 40; ++hops) {
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
      places.append(Place::of(canonical));
      break;
    }
    info = QFileInfo(info.symLinkTarget());
    places.append(Place::of(info.absoluteFilePath()));
  }
  return places;
}

// Whether `name` is `own` or one of the files the store and the program keep
// beside it: "<own>-journal" and other SQLite companions, "<own>.lock", and
// hidden temporary files ".<own>.part".
bool namesFileOf(QString name, const QString& own) {
  if (name.startsWith(u'.')) name.remove(0, 1);
  if (!name.startsWith(own, Qt::CaseInsensitive)) return false;
  const QStringView rest = QStringView(name).mid(own.size());
  return rest.isEmpty() || rest.startsWith(u'-') ||
         rest.compare(QLatin1String(".lock"), Qt::CaseInsensitive) == 0 ||
         rest.compare(QLatin1String(".part"), Qt::CaseInsensitive) == 0;
}

}  // namespace

WriteTarget::WriteTarget(QString dataFolder, QString settingsFile)
    : dataFolder_(std::move(dataFolder)),
      settingsFile_(settingsFile.isEmpty() ? dataFolderSettingsFile(dataFolder_)
                                           : std::move(settingsFile)) {}

void WriteTarget::require(const QString& target, const QStringList& sources) const {
  struct Guarded {
    Place place;
    QString why;
  };
  QList<Guarded> guarded;
  const QString folder = canonicalFolder(dataFolder_);
  for (const QString& name :
       {DataFiles::kRecord, DataFiles::kUser, DataFiles::kAnswer, DataFiles::kTemplate,
        DataFiles::kTemplateIndex, kPendingResults, kSetAsideResults})
    guarded.append({{folder, name}, QStringLiteral("データフォルダーの %1").arg(name)});
  guarded.append({Place::of(settingsFile_),
                  QStringLiteral("設定ファイル %1").arg(QDir::toNativeSeparators(settingsFile_))});
  for (const QString& source : sources)
    for (const Place& place : placesWritten(source))
      guarded.append(
          {place, QStringLiteral("読み込み元の %1").arg(QDir::toNativeSeparators(source))});

  for (const Place& written : placesWritten(target))
    for (const Guarded& own : guarded)
      if (written.folder == own.place.folder && namesFileOf(written.name, own.place.name)) {
        const bool itself = written.name.compare(own.place.name, Qt::CaseInsensitive) == 0;
        throwStoreError(target, StoreAction::Write, StoreCause::Refused,
                        QStringLiteral("%1%2は置き換えられません")
                            .arg(own.why, itself ? QStringLiteral(" ")
                                                 : QStringLiteral(" に付属するファイル")));
      }
}
