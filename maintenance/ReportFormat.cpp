#include "ReportFormat.h"

namespace ReportFormat {

QString rate(double value, const QLocale& locale) { return locale.toString(value, 'g', 15); }

QString resultTime(const QDateTime& when, const QLocale& locale) {
  const QDate date = when.date();
  const QTime time = when.time();
  QString text = locale.toString(date, QLocale::ShortFormat);
  if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return text;
  // Formatted as a local date and time, so that a time-zone field of the
  // locale's long time format names the local zone; a bare QTime would be
  // labelled UTC.
  const QDateTime local(date, time, Qt::LocalTime);
  return text + QLatin1Char(' ') + locale.toString(local, locale.timeFormat(QLocale::LongFormat));
}

}  // namespace ReportFormat
