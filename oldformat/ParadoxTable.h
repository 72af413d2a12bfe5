#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Reading a table of the older program, written in the Paradox table format
// (books ".kqb", Krecord.DB, Kuser.DB), through pxlib. Encrypted tables are
// read as well: the format's protection does not keep pxlib out. Text is
// taken as code page 932, as the older program wrote it.
namespace ParadoxTable {

struct Table {
  QString path;
  QStringList columns;  // names in physical order
  // Values by column: QString for text, qint64 for integers and
  // auto-increment numbers, double for numbers, QDateTime for timestamps,
  // QDate for dates; null for empty values and kinds the program never had.
  QList<QList<QVariant>> rows;
  // The last auto-increment number the table gave out, as its header says
  // (0 when it says nothing).
  qint64 lastAutoIncrement = 0;

  // Index of the column `name` (letter case ignored); throws StoreError
  // naming the file when there is none.
  int column(const QString& name) const;
};

// Reads the whole table at `path`. Throws StoreError naming the file when
// it is missing, is no Paradox table, is cut short or damaged, or holds text
// without a code page 932 reading; nothing is ever written to it.
Table read(const QString& path);

}  // namespace ParadoxTable
