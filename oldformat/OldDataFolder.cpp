/*
 * Converts old Paradox tables into the program's own books, users and results. convert lists the
 * old files, counts their rows, reads them into OldBook, OldUser and OldResult lists, and only
 * then writes: books first, then users, then results, which need the map from old to new UserID
 * that mergeUsers returns. Input the readers refuse therefore stops the run before anything is
 * changed, and a later failure removes the books made so far. convertBook takes a single book
 * along the same path of readBook and writeBook. Report collects the counts that describe turns
 * into lines.
 */
#include "OldDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "BookBulk.h"
#include "BookPath.h"
#include "FieldValue.h"
#include "NewBookFile.h"
#include "ParadoxTable.h"
#include "Progress.h"
#include "ResultCheck.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableSchema.h"
#include "TextRules.h"

namespace OldDataFolder {
namespace {

// A book held in memory between reading and writing. readBook leaves newPath empty; its callers
// fill it in before writeBook needs it.
struct OldBook {
  QString newPath;
  QList<BookBulk::Row> rows;
  qint64 nextId = 0;  // the first number the converted book may give
};

struct OldUser {
  qint64 id = 0;
  QString name;
};

// userId is the old number and has to be translated before it is stored. rate and date stay as the
// table gave them, so an empty cell is not turned into a number or a time on the way.
struct OldResult {
  qint64 userId = 0;
  QVariant bookName;
  QVariant rate;
  QVariant date;
};

// Used by the readers for cell values they cannot accept. It never returns, so the code after a
// call may rely on the check having passed.
[[noreturn]] void damaged(const QString& path, const QString& detail) {
  throwStoreError(path, StoreAction::Load, StoreCause::Corrupt, detail);
}

// Text the program would refuse anywhere else (a control character, a
// direction mark, a line break in a name or an answer) is refused here too,
// naming its row and column, before anything is written.
void requireAllowed(const QString& path, int row, const QString& column, const QString& text,
                    TextRules::LineBreaks lineBreaks) {
  // `row` counts from 0 and the message from 1. The column and the reason go in with one arg call,
  // so a percent sign in either is not taken for a place marker.
  if (const auto bad = TextRules::firstForbidden(text, lineBreaks))
    throwStoreError(path, StoreAction::Load, StoreCause::Refused,
                    QStringLiteral("%1 行目の %2: %3")
                        .arg(row + 1)
                        .arg(column, TextRules::forbiddenMessage(bad->character)));
}

// Progress of one part of the conversion as part of the whole: the rows of
// every old table, read, then written.
class PartProgress final : public Progress {
 public:
  PartProgress(Progress& whole, qint64 before, qint64 total)
      : whole_(whole), before_(before), total_(total) {}
  // `done` counts from the start of this part, and the part's own total is dropped for that of the
  // whole: with 40 rows before it and a total of 100, row 3 of the part is reported as 43 of 100.
  void advance(qint64 done, qint64) override { whole_.advance(before_ + done, total_); }
  bool cancelled() const override { return whole_.cancelled(); }

 private:
  Progress& whole_;
  qint64 before_;
  qint64 total_;
};

// Reads a whole book, keeping the old question numbers. An empty number, one below 1 or one seen
// before ends the reading with an exception, because each number has to identify one question in
// the converted book too.
OldBook readBook(const QString& oldPath, Progress& progress) {
  ParadoxTable::Reader table(oldPath);
  const int idColumn = table.column(Col::QuestionID);
  // Looked up once, in the order of BookQuestion::fields(), so index i means the same field in
  // textColumns, in fields() and in the texts handed to fromValues.
  QList<int> textColumns;
  for (const FieldDef& field : BookQuestion::fields()) textColumns.append(table.column(field.name));

  OldBook book;
  QSet<qint64> ids;
  int r = 0;
  table.readRows(
      [&](const ParadoxTable::Reader::Row& values) {
        bool ok = false;
        const qint64 id = values[idColumn].toLongLong(&ok);
        if (values[idColumn].isNull() || !ok || id <= 0 || ids.contains(id))
          damaged(oldPath, QStringLiteral("%1 行目の QuestionID が空か重複しています").arg(r + 1));
        ids.insert(id);
        QStringList texts;
        for (int i = 0; i < textColumns.size(); ++i) {
          texts.append(values[textColumns[i]].toString());
          requireAllowed(oldPath, r, BookQuestion::fields()[i].name, texts.last(),
                         BookQuestion::lineBreaksOf(i));
        }
        book.rows.append({id, BookQuestion::fromValues(texts)});
        ++r;
      },
      progress);
  // The table's own order is not relied on: questions 7, 2, 5 leave as 2, 5, 7.
  std::sort(book.rows.begin(), book.rows.end(),
            [](const BookBulk::Row& a, const BookBulk::Row& b) { return a.id < b.id; });
  // Numbering goes on after the last number the old table gave out, not after the highest one
  // present: if that was 12 and question 12 has been deleted, the next is still 13.
  book.nextId = table.lastAutoIncrement() + 1;
  return book;
}

// Null is tested as well as `ok`, since a null variant can convert to 0 without an error and an
// empty UserID would then pass for user 0.
qint64 integerOf(const QVariant& value, const QString& path, int row, const QString& column) {
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  if (value.isNull() || !ok)
    damaged(path, QStringLiteral("%1 行目の %2 が整数ではありません").arg(row + 1).arg(column));
  return number;
}

QList<OldUser> readUsers(const QString& path, Progress& progress) {
  ParadoxTable::Reader table(path);
  const int id = table.column(Col::UserID);
  const int name = table.column(Col::UserName);
  QList<OldUser> users;
  // Two users with one UserID cannot both keep their results: the results
  // of one would silently go to the other.
  QHash<qint64, int> rowOf;
  table.readRows(
      [&](const ParadoxTable::Reader::Row& values) {
        // The size before the append is this row's index, as each accepted row adds exactly one
        // user. rowOf keeps it so that a clash can name both rows: indexes 2 and 7 are reported as
        // rows 3 and 8.
        const int r = int(users.size());
        const qint64 userId = integerOf(values[id], path, r, Col::UserID);
        if (const auto earlier = rowOf.constFind(userId); earlier != rowOf.cend())
          damaged(path, QStringLiteral("%1 行目と %2 行目の UserID が同じ %3 です")
                            .arg(*earlier + 1)
                            .arg(r + 1)
                            .arg(userId));
        rowOf.insert(userId, r);
        users.append({userId, values[name].toString()});
        requireAllowed(path, r, Col::UserName, users.last().name, TextRules::LineBreaks::Refused);
      },
      progress);
  return users;
}

QList<OldResult> readResults(const QString& path, Progress& progress) {
  ParadoxTable::Reader table(path);
  const int user = table.column(Col::UserID);
  const int book = table.column(Col::BookName);
  const int rate = table.column(Col::Rate);
  const int date = table.column(Col::EDate);
  QList<OldResult> results;
  results.reserve(table.rowCount());
  // Results name few books many times; one copy of each name is kept.
  QSet<QString> bookNames;
  table.readRows(
      [&](const ParadoxTable::Reader::Row& values) {
        const int r = int(results.size());
        // insert returns the entry already in the set when the name is known, and copies of a
        // QString share their data, so a thousand results of one book hold one text.
        const QString name = *bookNames.insert(values[book].toString());
        results.append(
            {integerOf(values[user], path, r, Col::UserID), name, values[rate], values[date]});
      },
      progress);
  return results;
}

// The data folder's table `fileName`, which must be there.
QString sharedTable(const QString& dataFolder, const QString& fileName) {
  // An empty answer means the file was not found; the error then names the path where it was
  // expected.
  const QString path = TableFile::resolve(dataFolder, fileName);
  if (path.isEmpty())
    throwStoreError(QDir(dataFolder).filePath(fileName), StoreAction::Open, StoreCause::Missing);
  return path;
}

// The reference points into table.fields and is valid only while `table` lives. An absent column
// throws, so a call also serves as a check.
const FieldDef& fieldOf(const TableConnection& table, const QString& name) {
  for (const FieldDef& field : table.fields)
    if (field.name == name) return field;
  throwStoreError(table.db.path(), StoreAction::Open, StoreCause::MissingColumn,
                  QStringLiteral("列 %1 がありません").arg(name));
}

// Puts the quoted table name in for %1. SQLite's numbered parameters such as ?1 stay as they are,
// since arg replaces percent markers only.
QString sql(const QString& text) { return text.arg(quoteIdentifier(TableSchema::kTableName)); }

// Adds the users whose names are not there yet; returns old UserID → UserID.
QHash<qint64, qint64> mergeUsers(const QString& path, const QList<OldUser>& users,
                                 const TSession& session, Report& report) {
  QHash<qint64, qint64> idOf;
  // Without users the table is not even opened, and the empty map makes mergeResults count each
  // result as one without a user.
  if (users.isEmpty()) return idOf;
  const TableConnection table = openTableFile(path, TableAccess::ReadWrite, session);
  const FieldDef& name = fieldOf(table, Col::UserName);
  // Called for its exception alone: a table without UserID is refused before the transaction
  // starts.
  fieldOf(table, Col::UserID);
  table.db.writeTransaction([&] {
    // The lowest UserID wins if several users already have the name. The search also sees rows
    // added earlier in this transaction, so two old users with one name, say 4 and 9, get the same
    // new UserID, and the second counts in usersFound.
    SqliteStmt find = table.db.prepare(
        sql(QStringLiteral("SELECT UserID FROM %1 WHERE UserName = ? ORDER BY UserID LIMIT 1")),
        StoreAction::Write);
    SqliteStmt add = table.db.prepare(sql(QStringLiteral("INSERT INTO %1 (UserName) VALUES (?)")),
                                      StoreAction::Write);
    for (const OldUser& user : users) {
      find.bind(1, FieldValue::toKey(name, user.name, path));
      if (find.step(StoreAction::Write)) {
        idOf.insert(user.id, find.columnInt64(0));
        ++report.usersFound;
      } else {
        add.bind(1, FieldValue::toStored(name, user.name, path));
        add.step(StoreAction::Write);
        add.reset();
        // The insert names no UserID, so the table gives the number, and the rowid is taken as
        // that UserID. It must be read before the next insert on this connection replaces it.
        idOf.insert(user.id, table.db.queryInt(QStringLiteral("SELECT last_insert_rowid()"),
                                               StoreAction::Write));
        ++report.usersAdded;
      }
      // SQLite refuses new bindings on a statement that is still in the middle of a step, so it is
      // reset before the next user.
      find.reset();
    }
  });
  return idOf;
}

// Adds the old results under their new UserIDs. Each result is counted in exactly one field of the
// report: without user, implausible, present or added.
void mergeResults(const QString& path, const QList<OldResult>& results,
                  const QHash<qint64, qint64>& userIdOf, const TSession& session, Report& report) {
  if (results.isEmpty()) return;
  const TableConnection table = openTableFile(path, TableAccess::ReadWrite, session);
  // In the same order as `values` and the parameters of both statements below, so one index c
  // serves them all; parameters count from 1, hence c + 1.
  const FieldDef fields[] = {fieldOf(table, Col::UserID), fieldOf(table, Col::BookName),
                             fieldOf(table, Col::Rate), fieldOf(table, Col::EDate)};
  table.db.writeTransaction([&] {
    // IS matches NULL with NULL, which = does not, so a result with an empty cell is recognised
    // when the same folder is converted again.
    SqliteStmt find = table.db.prepare(
        sql(QStringLiteral("SELECT 1 FROM %1 WHERE UserID IS ?1 AND BookName IS ?2 AND Rate IS "
                           "?3 AND EDate IS ?4 LIMIT 1")),
        StoreAction::Write);
    SqliteStmt add = table.db.prepare(
        sql(QStringLiteral("INSERT INTO %1 (UserID, BookName, Rate, EDate) VALUES (?, ?, ?, ?)")),
        StoreAction::Write);
    for (const OldResult& result : results) {
      const auto user = userIdOf.constFind(result.userId);
      if (user == userIdOf.cend()) {
        ++report.resultsWithoutUser;
        continue;
      }
      // A rate no quiz gives or a time still to come is not a result.
      if (!ResultCheck::problem(result.rate.toDouble(), result.date.toDateTime(), true).isEmpty()) {
        ++report.resultsImplausible;
        continue;
      }
      const QVariant values[] = {*user, result.bookName, result.rate, result.date};
      for (int c = 0; c < 4; ++c) {
        // Search and insert get the same stored form, so even if storing alters a value, a second
        // conversion finds the row the first one wrote.
        const QVariant stored = FieldValue::toStored(fields[c], values[c], path);
        find.bind(c + 1, stored);
        add.bind(c + 1, stored);
      }
      // Rows added earlier in this loop are found too: of two identical results in the old table,
      // one is added and the other counts as present.
      const bool present = find.step(StoreAction::Write);
      find.reset();
      if (present) {
        ++report.resultsPresent;
        add.reset();
        continue;
      }
      add.step(StoreAction::Write);
      add.reset();
      ++report.resultsAdded;
    }
  });
}

// The journal goes first, because SQLite could take one left behind for that of a later database
// with the same name and roll it back. Files that are not there are passed over.
void removeBook(const QString& path) {
  QFile::remove(path + QStringLiteral("-journal"));
  QFile::remove(path);
  QFile::remove(NewBookFile::indexPathOf(path));
}

void writeBook(const OldBook& book, const QString& dataFolder, const TSession& session) {
  // exists() follows links and answers false when the target is gone, so links are asked about
  // separately. The throw stands outside the try block, so a file that was already there is not
  // deleted by removeBook.
  if (QFileInfo::exists(book.newPath) || QFileInfo(book.newPath).isSymLink())
    throwStoreError(book.newPath, StoreAction::Create, StoreCause::Exists);
  // From here on a failure removes the new book, however far it got. convert relies on this: a
  // path enters booksMade only after writeBook has returned.
  try {
    NewBookFile::make(dataFolder, book.newPath, session);
    BookBulk::insertWithIds(book.newPath, session, book.rows, book.nextId);
  } catch (...) {
    removeBook(book.newPath);
    throw;
  }
}

}  // namespace

void convertBook(const QString& oldBook, const QString& newBook, const QString& dataFolder,
                 const QByteArray& password) {
  NoProgress none;
  convertBook(oldBook, newBook, dataFolder, password, none);
}

void convertBook(const QString& oldBook, const QString& newBook, const QString& dataFolder,
                 const QByteArray& password, Progress& progress) {
  OldBook book = readBook(oldBook, progress);
  book.newPath = newBook;
  // The last point at which a cancel is heeded; writeBook takes no progress and runs to its end.
  if (progress.cancelled()) throwStoreError(oldBook, StoreAction::Load, StoreCause::Cancelled);
  TSession session;
  session.AddPassword(password);
  writeBook(book, dataFolder, session);
}

Report convert(const QString& oldFolder, const QString& dataFolder, const QString& bookFolder,
               const QByteArray& password) {
  NoProgress none;
  return convert(oldFolder, dataFolder, bookFolder, password, none);
}

Report convert(const QString& oldFolder, const QString& dataFolder, const QString& bookFolder,
               const QByteArray& password, Progress& progress) {
  if (!QFileInfo(oldFolder).isDir())
    throwStoreError(oldFolder, StoreAction::Open, StoreCause::Missing);
  Report report;

  QStringList oldBooks;
  QStringList newBooks;
  // QDir matches name filters without regard to case, so files ending in .KQB are found as well.
  const QStringList bookFiles =
      QDir(oldFolder).entryList({QStringLiteral("*.kqb")}, QDir::Files, QDir::Name);
  for (const QString& fileName : bookFiles) {
    const QString newPath = QDir(bookFolder).filePath(fileName);
    // A book whose name is taken is listed and left out of reading and of the row count, so a
    // repeated run converts only what is still to be done.
    if (QFileInfo::exists(newPath)) {
      report.booksSkipped.append(newPath);
      continue;
    }
    oldBooks.append(QDir(oldFolder).filePath(fileName));
    newBooks.append(newPath);
  }
  const QString oldUsers = TableFile::resolve(oldFolder, DataFiles::kUser);
  const QString oldResults = TableFile::resolve(oldFolder, DataFiles::kRecord);
  // Tests bookFiles, not oldBooks: a folder whose books were all skipped still holds old tables.
  // One kind of table is enough, and the others may be absent.
  if (bookFiles.isEmpty() && oldUsers.isEmpty() && oldResults.isEmpty())
    throwStoreError(oldFolder, StoreAction::Load, StoreCause::Missing,
                    QStringLiteral("旧形式の表 (*.kqb、%1、%2) が見つかりません")
                        .arg(DataFiles::kUser, DataFiles::kRecord));

  // Every old table is opened and checked before any is read, and all are
  // read before anything is written. Progress counts their rows twice:
  // read, then written.
  QStringList oldTables = oldBooks;
  for (const QString& path : {oldUsers, oldResults})
    if (!path.isEmpty()) oldTables.append(path);
  qint64 rows = 0;
  for (const QString& path : std::as_const(oldTables))
    rows += ParadoxTable::Reader(path).rowCount();
  // With 40 questions, 3 users and 7 results, rows is 50 and total 100: reading ends at 50, the
  // books bring it to 90, the users to 93 and the results to 100.
  const qint64 total = 2 * rows;
  qint64 done = 0;
  progress.advance(done, total);

  QList<OldBook> books;
  for (int i = 0; i < oldBooks.size(); ++i) {
    PartProgress part(progress, done, total);
    OldBook book = readBook(oldBooks[i], part);
    book.newPath = newBooks[i];
    // Counted before the move below, after which book.rows can no longer be relied on.
    done += book.rows.size();
    books.append(std::move(book));
  }
  QList<OldUser> users;
  if (!oldUsers.isEmpty()) {
    PartProgress part(progress, done, total);
    users = readUsers(oldUsers, part);
    done += users.size();
  }
  QList<OldResult> results;
  if (!oldResults.isEmpty()) {
    PartProgress part(progress, done, total);
    results = readResults(oldResults, part);
    done += results.size();
  }
  // Looked up before the first book is written, so a data folder lacking either table stops the
  // run with nothing to undo.
  const QString userTable = sharedTable(dataFolder, DataFiles::kUser);
  const QString resultTable = sharedTable(dataFolder, DataFiles::kRecord);

  const auto stopIfCancelled = [&] {
    if (progress.cancelled()) throwStoreError(oldFolder, StoreAction::Load, StoreCause::Cancelled);
  };
  TSession session;
  session.AddPassword(password);
  try {
    for (const OldBook& book : books) {
      // Asked before each book, so a cancel waits for the one being written. The exception lands
      // in the handler below, which removes the finished books.
      stopIfCancelled();
      writeBook(book, dataFolder, session);
      report.booksMade.append(book.newPath);
      done += book.rows.size();
      progress.advance(done, total);
    }
    // The last moment to stop: the users and their results are written
    // together, so that no user is left without the results it came with.
    stopIfCancelled();
    const QHash<qint64, qint64> userIdOf = mergeUsers(userTable, users, session, report);
    progress.advance(done + users.size(), total);
    mergeResults(resultTable, results, userIdOf, session, report);
    progress.advance(total, total);
  } catch (...) {
    // The books made so far go again; users that were added stay, being
    // harmless without results.
    for (const QString& path : report.booksMade) removeBook(path);
    throw;
  }
  return report;
}

// The user and result totals are given even when they are zero; the lines on results left out
// appear only when there are some.
QStringList describe(const Report& report) {
  QStringList lines;
  for (const QString& path : report.booksMade)
    lines.append(QStringLiteral("問題集を変換しました: %1").arg(path));
  for (const QString& path : report.booksSkipped)
    lines.append(QStringLiteral("同じ名前のファイルがあるため変換しませんでした: %1").arg(path));
  lines.append(QStringLiteral("ユーザー: %1 人を追加、%2 人は登録済み")
                   .arg(report.usersAdded)
                   .arg(report.usersFound));
  lines.append(QStringLiteral("成績: %1 件を追加、%2 件は登録済み")
                   .arg(report.resultsAdded)
                   .arg(report.resultsPresent));
  if (report.resultsWithoutUser > 0)
    lines.append(QStringLiteral("ユーザーが見つからない成績 %1 件は取り込みませんでした")
                     .arg(report.resultsWithoutUser));
  if (report.resultsImplausible > 0)
    lines.append(QStringLiteral("正解率が 0 から 100 の範囲にないか、実施日時が現在より先の成績 "
                                "%1 件は取り込みませんでした")
                     .arg(report.resultsImplausible));
  return lines;
}

}  // namespace OldDataFolder
