/*
 * Loads and stores the single row of a book's `draw` table. Reading and writing both open the book
 * through openTableFile and ask hasDrawTable before they touch the table, since a book may lack
 * it: reading then returns the default settings, and writing creates the table. What is read
 * passes a check of its storage class, then of its range, before it becomes a DrawSettings.
 */
#include "BookDraw.h"

#include <limits>

#include "StoreError.h"
#include "TableConnection.h"
#include "TableSchema.h"

namespace BookDraw {
namespace {

bool hasDrawTable(const SqliteDb& db) {
  return db.queryInt(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' "
                                    "AND name = 'draw'"),
                     StoreAction::Read) > 0;
}

[[noreturn]] void malformed(const QString& path, StoreAction action, const QString& why) {
  throwStoreError(path, action, StoreCause::BadValue,
                  QStringLiteral("出題の設定 (draw) が正しくありません: %1").arg(why));
}

}  // namespace

DrawSettings read(const QString& bookPath, const TSession& session) {
  const TableConnection book = openTableFile(bookPath, TableAccess::ReadOnly, session);
  if (!hasDrawTable(book.db)) return {};
  // SQLite can hand back a text as an integer ("abc" becomes 0), so the storage class is selected
  // beside each value and tested before the number is believed.
  SqliteStmt rows = book.db.prepare(
      QStringLiteral("SELECT QuestionCount, Shuffled, typeof(QuestionCount), typeof(Shuffled) "
                     "FROM draw"),
      StoreAction::Read);
  int found = 0;
  DrawSettings settings;
  // Runs through all rows instead of stopping at the first, so that `found` tells an empty table
  // (0) and a surplus row (2 or more) from the one row allowed.
  while (rows.step(StoreAction::Read)) {
    ++found;
    if (rows.columnText(2) != QLatin1String("integer") ||
        rows.columnText(3) != QLatin1String("integer"))
      malformed(bookPath, StoreAction::Read, QStringLiteral("整数でない値があります"));
    const qint64 count = rows.columnInt64(0);
    const qint64 shuffled = rows.columnInt64(1);
    // Must come before the narrowing to int below: 2147483648 fits the column but not
    // DrawSettings::count.
    if (count < 0 || count > std::numeric_limits<int>::max())
      malformed(bookPath, StoreAction::Read, QStringLiteral("出題数 %1").arg(count));
    if (shuffled != 0 && shuffled != 1)
      malformed(bookPath, StoreAction::Read, QStringLiteral("出題順 %1").arg(shuffled));
    settings = {int(count), shuffled == 1};
  }
  rows.reset();
  if (found != 1)
    malformed(bookPath, StoreAction::Read, QStringLiteral("行が %1 行あります").arg(found));
  return settings;
}

void write(const QString& bookPath, const TSession& session, const DrawSettings& settings) {
  if (settings.count < 0)
    malformed(bookPath, StoreAction::Write, QStringLiteral("出題数 %1").arg(settings.count));
  const TableConnection book = openTableFile(bookPath, TableAccess::ReadWrite, session);
  // The old row's removal and the new row's insertion share one transaction, so an insert that
  // fails brings the old settings back instead of leaving a table without a row.
  book.db.writeTransaction([&] {
    if (hasDrawTable(book.db))
      book.db.exec(QStringLiteral("DELETE FROM draw"), StoreAction::Write);
    else
      book.db.exec(TableSchema::kDrawTableStatement, StoreAction::Write);
    SqliteStmt insert = book.db.prepare(
        QStringLiteral("INSERT INTO draw (QuestionCount, Shuffled) VALUES (?1, ?2)"),
        StoreAction::Write);
    insert.bind(1, settings.count);
    insert.bind(2, settings.shuffled ? 1 : 0);
    insert.step(StoreAction::Write);
    insert.reset();
  });
}

}  // namespace BookDraw
