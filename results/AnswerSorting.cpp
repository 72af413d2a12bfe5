#include "AnswerSorting.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <optional>

#include "AnswerTable.h"
#include "Progress.h"
#include "SafeFile.h"
#include "SqliteDb.h"
#include "StoreError.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableSchema.h"

namespace {

constexpr int kCopySteps = 20;
const QString kSortedPrefix =
    QStringLiteral(".") + AnswerTable::kFileName + QStringLiteral(".sorted-");
const QString kJournal = QStringLiteral("-journal");

// The change counter in a database file's header, which SQLite raises at
// every commit: a sorted copy belongs to the table only while it stays the
// same, and the copy's name carries it.
quint32 changeCounter(const QString& path) {
  QFile file(path);
  QByteArray header;
  if (file.open(QIODevice::ReadOnly)) header = file.read(28);
  if (header.size() < 28)
    throwStoreError(path, StoreAction::Read, StoreCause::Corrupt,
                    QStringLiteral("ファイルの見出しを読めません"));
  return qFromBigEndian<quint32>(header.constData() + 24);
}

void removeWithJournal(const QString& path) {
  QFile::remove(path + kJournal);
  QFile::remove(path);
}

// Sorted copies of earlier runs other than `keep`: made from a table that
// has been written since, they are of no use any more.
void removeStaleCopies(const QString& dataFolder, const QString& keep) {
  const QDir folder(dataFolder);
  for (const QString& name : folder.entryList({kSortedPrefix + QLatin1Char('*')},
                                              QDir::Files | QDir::Hidden | QDir::System)) {
    if (name.endsWith(kJournal)) continue;
    const QString path = folder.filePath(name);
    if (path != keep) removeWithJournal(path);
  }
}

// The indexes of the table, as the schema check has found them.
QList<IndexDef> indexesOf(const SqliteDb& db) {
  SqliteStmt names = db.prepare(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = "
                                               "'index' AND tbl_name = ?1 AND sql IS NOT NULL "
                                               "ORDER BY rowid"),
                                StoreAction::Open);
  names.bind(1, TableSchema::kTableName);
  QStringList found;
  while (names.step(StoreAction::Open)) found << names.columnText(0);
  names.reset();
  QList<IndexDef> indexes;
  for (const QString& name : std::as_const(found))
    indexes.append({name, TableSchema::indexColumn(db, name)});
  return indexes;
}

QString columnList(const QList<FieldDef>& fields, const QString& prefix = {}) {
  QStringList columns;
  for (const FieldDef& field : fields) columns << prefix + quoteIdentifier(field.name);
  return columns.join(QStringLiteral(", "));
}

// Builds (or goes on building) the sorted copy at `sortedPath` of the table
// attached as `source`; `path` names the table in errors.
class SortedCopy {
 public:
  SortedCopy(const QString& path, const QString& sortedPath, const TableConnection& table)
      : path_(path), fields_(table.fields) {
    std::optional<QList<FieldDef>> fields;
    try {
      fields = open(sortedPath);
    } catch (const StoreError& error) {
      // A kill while the copy was being made leaves it without its table:
      // it is made anew rather than refused at every later run.
      if (error.cause() != StoreCause::NotATable) throw;
      db_ = SqliteDb();
      removeWithJournal(sortedPath);
      fields = open(sortedPath);
    }
    if (*fields != fields_)
      throwStoreError(path, StoreAction::Write, StoreCause::UnexpectedSchema,
                      QStringLiteral("並べ替え中のファイル %1 の列が違います").arg(sortedPath));
    db_.exec(QStringLiteral("PRAGMA user_version=%1")
                 .arg(table.db.queryInt(QStringLiteral("PRAGMA user_version"), StoreAction::Open)),
             StoreAction::Write);
    SqliteStmt attach =
        db_.prepare(QStringLiteral("ATTACH DATABASE ?1 AS source"), StoreAction::Open);
    attach.bind(1, table.db.path());
    attach.step(StoreAction::Open);
  }

  // Copies every book not copied yet, one transaction each, and makes the
  // indexes. Returns the number of rows.
  qint64 fill(const QList<IndexDef>& indexes, Progress& progress) {
    const qint64 total =
        db_.queryInt(QStringLiteral("SELECT count(*) FROM source.%1").arg(TableSchema::kTableName),
                     StoreAction::Read);
    if (!indexesOf(db_).isEmpty()) {  // complete: only its copy over the table is left
      progress.advance(total, total);
      return total;
    }

    // Each book is copied whole in one transaction and books in order, so
    // the last row copied names the last book finished. Rows without a book
    // come first.
    qint64 copied = 0;
    SqliteStmt lastBook =
        db_.prepare(QStringLiteral("SELECT %1 FROM main.%2 ORDER BY rowid DESC LIMIT 1")
                        .arg(quoteIdentifier(Col::BookName), TableSchema::kTableName),
                    StoreAction::Read);
    std::optional<QVariant> book;  // the last book copied; null for the rows without one
    if (lastBook.step(StoreAction::Read)) book = lastBook.column(0);
    lastBook.reset();
    if (!book) {
      copyBook(QVariant());
      book = QVariant();
    }
    progress.advance(copied = lastRowid(), total);
    while (true) {
      if (progress.cancelled()) throwStoreError(path_, StoreAction::Write, StoreCause::Cancelled);
      const std::optional<QVariant> next = bookAfter(*book);
      if (!next) break;
      copyBook(*next);
      book = next;
      progress.advance(copied = lastRowid(), total);
    }
    // A row whose book the loop cannot reach (a value of another type) would
    // be lost with the old table.
    if (copied != total)
      throwStoreError(
          path_, StoreAction::Write, StoreCause::Engine,
          QStringLiteral("並べ替えた行の数 (%1) が元の数 (%2) と違います").arg(copied).arg(total));
    // Made after the rows, each index lies together after the table.
    transaction([&] {
      for (const IndexDef& index : indexes)
        db_.exec(TableSchema::indexStatement(index), StoreAction::Write);
    });
    return total;
  }

 private:
  // Opens the copy at `sortedPath`, made when missing, rolling back a book
  // cut off by a kill; returns its columns.
  QList<FieldDef> open(const QString& sortedPath) {
    if (!QFileInfo::exists(sortedPath))
      TableFile::create(sortedPath, TableLayout{fields_, {}, false});
    db_ = SqliteDb::open(sortedPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, path_,
                         StoreAction::Write);
    db_.exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"),
             StoreAction::Write);
    return TableSchema::readFields(db_, {});
  }

  // A write to the copy alone: BEGIN IMMEDIATE would also claim the write
  // lock of the attached table, which its own connection holds.
  template <typename Body>
  void transaction(Body&& body) const {
    db_.exec(QStringLiteral("BEGIN"), StoreAction::Write);
    try {
      body();
      db_.exec(QStringLiteral("COMMIT"), StoreAction::Write);
    } catch (...) {
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  qint64 lastRowid() const {
    return db_.queryInt(
        QStringLiteral("SELECT ifnull(max(rowid), 0) FROM main.%1").arg(TableSchema::kTableName),
        StoreAction::Read);
  }

  std::optional<QVariant> bookAfter(const QVariant& book) const {
    const QString name = quoteIdentifier(Col::BookName);
    SqliteStmt next = db_.prepare(
        QStringLiteral("SELECT %1 FROM source.%2 WHERE %1 %3 ORDER BY %1 LIMIT 1")
            .arg(name, TableSchema::kTableName,
                 book.isNull() ? QStringLiteral("IS NOT NULL") : QStringLiteral("> ?1")),
        StoreAction::Read);
    if (!book.isNull()) next.bind(1, book);
    if (!next.step(StoreAction::Read)) return std::nullopt;
    return next.column(0);
  }

  void copyBook(const QVariant& book) const {
    const QString order = QStringList{quoteIdentifier(Col::EDate), quoteIdentifier(Col::UserID),
                                      quoteIdentifier(Col::QuestionNo), QStringLiteral("rowid")}
                              .join(QStringLiteral(", "));
    transaction([&] {
      SqliteStmt copy = db_.prepare(
          QStringLiteral(
              "INSERT INTO main.%1 (%2) SELECT %2 FROM source.%1 WHERE %3 %4 ORDER BY %5")
              .arg(TableSchema::kTableName, columnList(fields_), quoteIdentifier(Col::BookName),
                   book.isNull() ? QStringLiteral("IS NULL") : QStringLiteral("= ?1"), order),
          StoreAction::Write);
      if (!book.isNull()) copy.bind(1, book);
      copy.step(StoreAction::Write);
    });
  }

  QString path_;
  QList<FieldDef> fields_;
  SqliteDb db_;
};

// Copies the sorted copy over the table in one transaction of the table's
// connection `table`, journaled like any write to it: a kill leaves the old
// table, rolled back at its next opening.
void copyOver(const SqliteDb& table, const QString& sortedPath, const QString& file,
              quint32 counter, Progress& progress) {
  const SqliteDb sorted = SqliteDb::open(sortedPath, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                         table.path(), StoreAction::Write);
  sqlite3_backup* backup = sqlite3_backup_init(table.get(), "main", sorted.get(), "main");
  if (!backup) table.fail(StoreAction::Write, sqlite3_errcode(table.get()));
  bool finished = false;
  const auto finish = qScopeGuard([&] {
    if (!finished) sqlite3_backup_finish(backup);
  });
  // The first step takes the table's write lock and copies nothing; what
  // another program committed before it would otherwise be overwritten.
  int rc = sqlite3_backup_step(backup, 0);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throwSqliteError(table.path(), StoreAction::Write, rc);
  if (changeCounter(file) != counter) {
    finished = true;
    sqlite3_backup_finish(backup);
    removeWithJournal(sortedPath);
    throwStoreError(table.path(), StoreAction::Write, StoreCause::Busy,
                    QStringLiteral("並べ替えの間に書き込まれました。もう一度実行してください"));
  }
  // In twentieths, so that how far it has come shows; the table stays
  // write-locked from the first step to the last, and the copy, once
  // begun, runs to its end.
  const int pages = sqlite3_backup_pagecount(backup);
  const int step = std::max(1, pages / kCopySteps);
  do {
    rc = sqlite3_backup_step(backup, step);
    progress.advance(pages - sqlite3_backup_remaining(backup), pages);
  } while (rc == SQLITE_OK);
  finished = true;
  const int end = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throwSqliteError(table.path(), StoreAction::Write, rc);
  if (end != SQLITE_OK) throwSqliteError(table.path(), StoreAction::Write, end);
}

}  // namespace

namespace AnswerSorting {

qint64 sortByBook(const QString& dataFolder, const TSession& session, Progress& progress) {
  const QString path = TableFile::resolve(dataFolder, AnswerTable::kFileName);
  if (path.isEmpty()) return 0;
  const QDir folder(dataFolder);
  QLockFile lock(
      folder.filePath(QStringLiteral(".") + AnswerTable::kFileName + QStringLiteral(".sort.lock")));
  if (!lock.tryLock(SafeFile::kLockWaitMs))
    throwStoreError(path, StoreAction::Write, StoreCause::Busy,
                    QStringLiteral("ほかのプログラムが並べ替えています"));

  const TableConnection table = openTableFile(path, TableAccess::ReadWrite, session);
  const QString file = QFileInfo(path).canonicalFilePath();
  const QList<IndexDef> indexes = indexesOf(table.db);
  QString sortedPath;
  quint32 counter = 0;
  qint64 rows = 0;
  {
    // No other program writes the table while its sorted copy is made. The
    // write lock is let go of before the copy over the table, which takes it
    // again and checks that nothing was written in between.
    table.db.exec(QStringLiteral("BEGIN IMMEDIATE"), StoreAction::Write);
    const auto release =
        qScopeGuard([&] { sqlite3_exec(table.db.get(), "ROLLBACK", nullptr, nullptr, nullptr); });
    counter = changeCounter(file);
    sortedPath = folder.filePath(kSortedPrefix + QString::number(counter));
    removeStaleCopies(dataFolder, sortedPath);
    SortedCopy sorted(path, sortedPath, table);
    rows = sorted.fill(indexes, progress);
  }
  copyOver(table.db, sortedPath, file, counter, progress);
  openTableFile(path, TableAccess::ReadOnly, session);
  removeWithJournal(sortedPath);
  return rows;
}

}  // namespace AnswerSorting
