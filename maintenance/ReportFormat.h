#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// How reports and their files show a rate and the time of a result. Times are
// written the Japanese way whatever the system locale, as the whole interface
// is Japanese; files get ISO 8601 and a decimal point, which every program
// reads.
namespace ReportFormat {

// Shortest general form with up to 15 significant digits and the locale's
// decimal separator: 66.7, 100.
QString rate(double value, const QLocale& locale);

// "2026/12/15 14:03:22"; only the date when hours, minutes and seconds are
// all zero. The value is a local time.
QString resultTime(const QDateTime& when);

// A number for a file: shortest form, up to 15 significant digits, decimal
// point: 66.7, 100.
QString fileNumber(double value);

// A local time for a file, ISO 8601 without a zone: "2026-12-15T14:03:22".
QString fileTime(const QDateTime& when);

}  // namespace ReportFormat
