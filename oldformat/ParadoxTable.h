#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class Progress;

// Reading a table of the older program, written in the Paradox table format
// (books ".kqb", Krecord.DB, Kuser.DB), through pxlib. Encrypted tables are
// read as well: the format's protection does not keep pxlib out. Text is
// code page 932, as the older program wrote it; a table that declares
// another code page is refused.
namespace ParadoxTable {

// One open table. Opening checks the header against the file and follows
// the chain of data blocks once (each block at most once, every block and
// every row inside the file, as many rows as the header says) before any row
// is read, so a damaged or hostile file is refused at once and never makes
// the reading loop or read past the file. Throws StoreError naming the file
// when it is missing, is no Paradox table, is cut short or damaged, or
// declares a code page other than 932; nothing is ever written to it.
class Reader {
 public:
  explicit Reader(const QString& path);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const QString& path() const;
  // Column names in physical order.
  const QStringList& columns() const;
  // Index of the column `name` (letter case ignored) whose values are to be
  // used. Throws StoreError naming the file when there is none
  // (MissingColumn) or when its values are of a kind this reader does not
  // read, such as memo (UnsupportedColumn): such a column is never taken as
  // empty.
  int column(const QString& name) const;
  // Rows, as the header says and the blocks hold.
  qint64 rowCount() const;
  // The last auto-increment number the table gave out, as its header says
  // (0 when it says nothing).
  qint64 lastAutoIncrement() const;

  // Values by column: QString for text, qint64 for integers and
  // auto-increment numbers, double for numbers, QDateTime for timestamps,
  // QDate for dates; null for empty fields (all bytes zero) and for kinds
  // this reader does not read.
  using Row = QList<QVariant>;
  // Calls `take` with each row in the table's order, one block in memory at
  // a time. Reports rows done of rowCount() to `progress` and stops with
  // StoreCause::Cancelled when it asks to, between blocks.
  void readRows(const std::function<void(const Row&)>& take, Progress& progress);

 private:
  struct State;
  std::unique_ptr<State> d;
};

}  // namespace ParadoxTable
