#pragma once

#include <QList>
#include <QString>

#include "BookPath.h"
#include "TableLayout.h"

class SqliteDb;
class TSession;

// The answers table of the data folder (Kanswer.DB, Layouts::answer()): every
// answer of every stored quiz, written in the same transaction as the
// quiz's row of Krecord.DB. A data folder made before it existed works as
// before; the table is made the first time answers are stored.
namespace AnswerTable {

inline const QString kFileName = DataFiles::kAnswer;

// The canonical path of the answers table of `dataFolder`, made empty when
// it is missing (under a hidden name, renamed into place when complete, so
// that no half-made table is ever left), and checked as every table opening
// checks it, so that a journal left by a cut-off write is rolled back first.
// Throws StoreError.
QString prepare(const QString& dataFolder, const TSession& session);

// prepare(), and then, for a file made before answers had a kind, adds the
// Kind column (every answer there is a quiz's) and the UserID index in one
// transaction, as a review's answers need them. The file stays one that
// older versions of the program read and write: they leave Kind empty, which
// reads as a quiz's answer. Throws StoreError naming the file.
QString prepareWithKinds(const QString& dataFolder, const TSession& session);

// Whether `fields`, the columns of the answers table at `path`, keep each
// answer's kind. Throws StoreError (UnexpectedSchema) when the Kind column
// is not the one the program makes.
bool keepsKinds(const QList<FieldDef>& fields, const QString& path);

// Attaches the table file at `path` (as prepare() gave it) to `db` as
// `schema`, keeping a rollback journal and syncing fully like `db`'s own
// file, so that one transaction of `db` commits to both files or to
// neither. Returns the attached table's columns. Throws StoreError naming
// `path`.
QList<FieldDef> attach(const SqliteDb& db, const QString& path, const QString& schema);

}  // namespace AnswerTable
