#include "FirstRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "BookPath.h"
#include "Cp932.h"
#include "MaintenanceWord.h"
#include "Settings.h"
#include "StoreError.h"
#include "TableFile.h"

namespace FirstRun {
namespace {

const QStringList kSharedTables{DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate};
const QStringList kMadeFiles{DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate,
                             DataFiles::kSampleBook};

int sharedTablesIn(const QString& folder) {
  int present = 0;
  for (const QString& name : kSharedTables)
    if (!TableFile::resolve(folder, name).isEmpty()) ++present;
  return present;
}

[[noreturn]] void throwWrongWord() {
  throw StoreError(StoreCause::WrongWord, QStringLiteral("合言葉が違います。"));
}

// Removes what an attempt made in `folder` when it fails: the files of
// kMadeFiles that were not there before, and the folder itself when the
// attempt made it and it is empty again.
class Undo {
 public:
  explicit Undo(const QString& folder)
      : folder_(folder), folderExisted_(QFileInfo(folder).isDir()) {
    for (const QString& name : kMadeFiles)
      if (!TableFile::resolve(folder, name).isEmpty()) existing_.append(name);
  }
  ~Undo() {
    if (done_) return;
    for (const QString& name : kMadeFiles) {
      if (existing_.contains(name)) continue;
      const QString made = TableFile::resolve(folder_, name);
      if (!made.isEmpty()) QFile::remove(made);
    }
    if (!folderExisted_) QDir().rmdir(folder_);
  }
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;

  void keep() { done_ = true; }

 private:
  QString folder_;
  bool folderExisted_;
  QStringList existing_;
  bool done_ = false;
};

}  // namespace

Need check(const QString& folder, const Settings& settings) {
  const int present = sharedTablesIn(folder);
  const bool hasWord = !settings.wordHash().isEmpty();
  if (present == 0) return hasWord ? Need::TablesWithKnownWord : Need::NewFolder;
  if (present == kSharedTables.size() && !hasWord) return Need::WordForTables;
  return Need::Nothing;
}

void prepare(Need need, const QString& folder, Settings& settings, const QString& word,
             const QString& repeated, const QList<DataFolder::Question>& sample) {
  if (need == Need::Nothing) return;
  const QString typed = cp932::withCp932Forms(word);
  DataFolder::requireUsableWord(typed);
  if (need == Need::NewFolder && cp932::withCp932Forms(repeated) != typed)
    throw StoreError(StoreCause::WordsDiffer, QStringLiteral("合言葉が一致しません。"));
  const MaintenanceWord::Stored configured = settings.storedWord();
  if (need == Need::TablesWithKnownWord && !MaintenanceWord::matches(typed, configured))
    throwWrongWord();
  // The folder's salt is kept; a folder without one gets one.
  const MaintenanceWord::Stored kept =
      need == Need::TablesWithKnownWord && MaintenanceWord::hasCheck(configured)
          ? configured
          : MaintenanceWord::stored(typed, configured.salt);
  const QByteArray& hash = kept.hash;

  Undo undo(folder);
  try {
    // The tables already there are opened with the word's hash first: a
    // wrong word makes nothing.
    DataFolder::create(folder, hash, sample);
  } catch (const StoreError& error) {
    if (error.cause() == StoreCause::WrongPassword) throwWrongWord();
    throw;
  }
  settings.setNearWordHash(MaintenanceWord::nearHash(typed));
  if (kept != configured) settings.setStoredWord(kept);
  undo.keep();
}

}  // namespace FirstRun
