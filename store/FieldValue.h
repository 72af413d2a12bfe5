#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "TableLayout.h"

// Conversions between the values callers hand to a table and what its file
// stores, by column kind. Date-times are stored as local time in ISO text
// ("2024-05-01T09:30:00.000"), so any SQLite tool shows them readably.
namespace FieldValue {

// A stored value as callers read it: qint64 for integers, double for
// floating-point numbers, QString for text, QDateTime for date-times; null
// stays null.
QVariant shown(const FieldDef& field, const QVariant& stored);

// `value` converted for storing in `field`: text, with marks in their code
// page 932 forms (cp932::withCp932Forms), is refused when it has a
// character without a code page 932 form and cut to the column's capacity
// at a character boundary. Throws StoreError naming `path` when the value
// does not fit the column's kind.
QVariant toStored(const FieldDef& field, const QVariant& value, const QString& path);

// The text `value` as a text column stores it, by the same rule as toStored;
// for bulk writes that bind text themselves.
QString storedText(const FieldDef& field, const QString& value, const QString& path);

// `value` as a search key for `field`: converted like a stored value, so
// that a key finds what storing the same value would have stored.
QVariant toKey(const FieldDef& field, const QVariant& value, const QString& path);

QString dateTimeText(const QDateTime& dateTime);
// A QDateTime, or ISO text as stored; invalid when it is neither.
QDateTime parseDateTime(const QVariant& value);

}  // namespace FieldValue
