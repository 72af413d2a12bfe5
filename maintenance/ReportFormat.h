#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// How the result reports show a rate and the time of a result, in a given
// locale (the windows pass the system's).
namespace ReportFormat {

// Shortest general form with up to 15 significant digits and the locale's
// decimal separator: 66.7, 100.
QString rate(double value, const QLocale& locale);

// The locale's short date, a space and its long time; the time is left out
// when hours, minutes and seconds are all zero. The value is a local time.
QString resultTime(const QDateTime& when, const QLocale& locale);

}  // namespace ReportFormat
