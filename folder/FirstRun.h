#pragma once

#include <QList>
#include <QString>

#include "DataFolder.h"

class Settings;

// What a data folder needs before the program can start in it, and how the
// program makes it from the maintenance word typed in the window that asks
// for it, without a terminal. The rules are those of `korubera-setup init`:
// the same words are refused, and the same folder results.
namespace FirstRun {

enum class Need {
  // Nothing to make: the folder is ready, or only some of the shared tables
  // are missing (the start-up then names the first of them and ends).
  Nothing,
  // No shared table and no word: a new word, typed twice, makes the folder.
  NewFolder,
  // No shared table, but a word is configured: typed once, it must be that
  // word, and the tables are made with it.
  TablesWithKnownWord,
  // The shared tables are there but no word is configured (the settings file
  // was lost): typed once, it must open the protected tables; it is then
  // configured again.
  WordForTables,
};

Need check(const QString& folder, const Settings& settings);

// Makes what `need` says: the missing tables and the sample book holding
// `sample` (DataFolder::create), then the word's near-miss hash and its hash
// in `settings`, the hash last. `word` and `repeated` are taken as typed:
// marks that code page 932 writes in other forms count as those forms, as at
// the login. Throws StoreError with StoreCause::UnusableWord, WordsDiffer
// (NewFolder only; `repeated` is not read otherwise) or WrongWord, or the
// store's error; whatever it made before failing is removed again, so a
// failed or refused attempt leaves the folder as it was.
void prepare(Need need, const QString& folder, Settings& settings, const QString& word,
             const QString& repeated, const QList<DataFolder::Question>& sample);

}  // namespace FirstRun
