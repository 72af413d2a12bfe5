#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Writes small tables in the Paradox table format with pxlib, as the older
// program's files are: the fixtures of the conversion tests. Text is given
// as QString and written in code page 932.
namespace ParadoxWriter {

enum class Kind { AutoInc, Long, Alpha, Number, Timestamp, Date };

struct Column {
  QString name;
  Kind kind;
  int length = 0;  // bytes, for Alpha
};

// Values by column: integers, QString, double, QDateTime, QDate; null for
// empty. `password` encrypts the table when not empty. `lastAutoIncrement` is
// put into the header as the last number given out (pxlib leaves it 0). The
// header declares code page 932, as the older program's tables do (pxlib
// would say 1252).
void write(const QString& path, const QList<Column>& columns, const QList<QVariantList>& rows,
           const QByteArray& password = {}, qint64 lastAutoIncrement = 0);

// The column layouts of the older program's tables.
QList<Column> bookColumns();
QList<Column> userColumns();
QList<Column> recordColumns();

}  // namespace ParadoxWriter
