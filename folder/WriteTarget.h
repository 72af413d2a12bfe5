#pragma once

#include <QString>
#include <QStringList>

// The one check a file chosen to be written goes through, for every command
// and window that writes one (exports, reports, new books, imports): it
// refuses the data folder's own files, which a mistyped target or a planted
// symbolic link would otherwise destroy with a report of success:
//  - its tables (Krecord.DB, Kuser.DB, Kanswer.DB, TableDef.DB with
//    TableDef.PX), the results kept pending (Krecord.pending.json, and
//    Krecord.pending.rejected.json for those set aside) and the
//    settings file, each also under the names of its journals, lock files
//    and temporary files ("Krecord.DB-journal", ".Kanswer.DB.lock");
//  - the files the operation reads (`sources`: the book being exported) and
//    their journals.
// A target is compared with them as the file it ends up replacing: its
// folder and the end of its symbolic links are resolved to canonical paths,
// and names are compared without regard to letter case, as the store finds
// its tables. An existing book is no data folder file: a new book may
// replace one.
class WriteTarget {
 public:
  // The data folder `dataFolder`, whose settings file is `settingsFile`
  // (the data folder's korubera.ini when empty).
  explicit WriteTarget(QString dataFolder, QString settingsFile = {});

  // Throws StoreError (StoreCause::Refused) naming `target` and the file it
  // would replace when it is one of those above; does nothing otherwise.
  void require(const QString& target, const QStringList& sources = {}) const;

 private:
  QString dataFolder_;
  QString settingsFile_;
};
