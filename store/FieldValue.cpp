/*
 * Converts values by column kind in two directions. Towards the file, toStored and toKey share one
 * routine that throws when a value does not fit its kind; towards the caller, shown hands back a
 * value it cannot read unchanged. Text for writing is checked and then cut, while a key is only
 * cut.
 */
#include "FieldValue.h"

#include "Cp932.h"
#include "SqliteDb.h"

namespace FieldValue {
namespace {

[[noreturn]] void refuse(const FieldDef& field, const QVariant& value, const QString& path,
                         const QString& kind) {
  throwStoreError(path, StoreAction::Write, StoreCause::BadValue,
                  QStringLiteral("列 %1 に入れる値 \"%2\" が%3ではありません")
                      .arg(field.name, value.toString(), kind));
}

QVariant converted(const FieldDef& field, const QVariant& value, const QString& path,
                   bool checkMappable) {
  // Null returns before the kind is looked at, so a missing value is not refused even in an
  // integer or date column.
  if (value.isNull()) return {};
  bool ok = false;
  switch (field.kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer: {
      const qint64 number = value.toLongLong(&ok);
      if (!ok) refuse(field, value, path, QStringLiteral("整数"));
      return QVariant::fromValue(number);
    }
    case FieldKind::Float: {
      const double number = value.toDouble(&ok);
      if (!ok) refuse(field, value, path, QStringLiteral("数値"));
      return number;
    }
    case FieldKind::DateTime: {
      const QDateTime dateTime = parseDateTime(value);
      if (!dateTime.isValid()) refuse(field, value, path, QStringLiteral("日時"));
      return dateTimeText(dateTime);
    }
    case FieldKind::Text:
      // The cut counts code page 932 bytes, so marks take their final forms first. With a capacity
      // of 5, three double-byte characters (6 bytes) become two (4 bytes).
      return checkMappable ? storedText(field, value.toString(), path)
                           : cp932::cut(cp932::withCp932Forms(value.toString()), field.capacity);
  }
  return {};
}

}  // namespace

QVariant shown(const FieldDef& field, const QVariant& stored) {
  if (stored.isNull()) return {};
  bool ok = false;
  switch (field.kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer: {
      const qint64 number = stored.toLongLong(&ok);
      return ok ? QVariant::fromValue(number) : stored;
    }
    case FieldKind::Float: {
      const double number = stored.toDouble(&ok);
      return ok ? QVariant(number) : stored;
    }
    case FieldKind::DateTime: {
      const QDateTime dateTime = parseDateTime(stored);
      return dateTime.isValid() ? QVariant(dateTime) : stored;
    }
    case FieldKind::Text:
      return stored.toString();
  }
  return stored;
}

QVariant toStored(const FieldDef& field, const QVariant& value, const QString& path) {
  return converted(field, value, path, true);
}

QString storedText(const FieldDef& field, const QString& value, const QString& path) {
  // Marks typed in forms that code page 932 lacks are stored (and looked up)
  // in the forms it has, before the capacity is measured.
  const QString text = cp932::withCp932Forms(value);
  // Checked before the cut, so a character without a form is refused even when it lies beyond the
  // capacity.
  cp932::requireMappable(text, path);
  return cp932::cut(text, field.capacity);
}

QVariant toKey(const FieldDef& field, const QVariant& value, const QString& path) {
  // A key with a character that cannot be stored simply finds nothing.
  return converted(field, value, path, false);
}

QString dateTimeText(const QDateTime& dateTime) {
  // The text carries no zone offset, so the time is made local first; parseDateTime reads such
  // text back as local time.
  return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseDateTime(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  // A bare date becomes the start of that day: 2024-05-01 is stored as 2024-05-01T00:00:00.000,
  // unless the local zone skips midnight then.
  if (value.typeId() == QMetaType::QDate) return value.toDate().startOfDay();
  // Numbers and other types are not read as times; the invalid result makes converted throw and
  // shown return the value as it is.
  if (value.typeId() != QMetaType::QString) return {};
  QDateTime dateTime = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  return dateTime;
}

}  // namespace FieldValue
