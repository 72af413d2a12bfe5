#pragma once

#include <QStringList>
#include <ostream>

// korubera-setup's command that converts the older program's data folder
// (its Paradox tables, read by pxlib); loaded as a module of its own.
namespace OldFolderCommands {

// import-old FOLDER OLD-FOLDER [BOOK-FOLDER]
// Converts the older program's Paradox tables of OLD-FOLDER: its books
// (*.kqb) into books of this program in BOOK-FOLDER (FOLDER when not given),
// its users and results into FOLDER's Kuser.DB and Krecord.DB. Returns false
// when the arguments do not fit; throws StoreError when it cannot finish.
bool importOld(const QStringList& arguments, std::ostream& out);

}  // namespace OldFolderCommands
