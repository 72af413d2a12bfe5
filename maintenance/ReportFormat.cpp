/*
 * Turns rates and date-times into text in two forms: one for screen and paper, and one for files
 * that does not depend on the system's locale.
 */
#include "ReportFormat.h"

namespace ReportFormat {

QString rate(double value, const QLocale& locale) { return locale.toString(value, 'g', 15); }

QString resultTime(const QDateTime& when) {
  const QTime time = when.time();
  // Milliseconds are not looked at: 00:00:00.500 also counts as a date only.
  if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
    return when.toString(QStringLiteral("yyyy/MM/dd"));
  return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString fileNumber(double value) { return QLocale::c().toString(value, 'g', 15); }

QString fileTime(const QDateTime& when) {
  return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

}  // namespace ReportFormat
