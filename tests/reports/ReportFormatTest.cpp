#include <gtest/gtest.h>

#include "ReportFormat.h"

namespace {

struct RateCase {
  double value;
  QLocale locale;
  const char* shown;
};

TEST(ReportFormat, RateIsShortestGeneralFormInTheLocale) {
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  const QLocale german(QLocale::German, QLocale::Germany);
  const RateCase cases[] = {
      {66.7, japanese, "66.7"},
      {100.0, japanese, "100"},
      {0.0, japanese, "0"},
      {33.3, german, "33,3"},
      {100.0 / 3.0, japanese, "33.3333333333333"},  // 15 significant digits
  };
  for (const RateCase& c : cases)
    EXPECT_EQ(ReportFormat::rate(c.value, c.locale).toStdString(), c.shown) << c.value;
}

struct TimeCase {
  QLocale locale;
  QDateTime when;
  QString shown;
};

TEST(ReportFormat, ResultTimeIsShortDateAndLongTimeWithoutMidnight) {
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  const QLocale german(QLocale::German, QLocale::Germany);
  const QDateTime morning(QDate(2024, 3, 5), QTime(9, 7, 3));
  const QString zone = morning.timeZoneAbbreviation();
  const TimeCase cases[] = {
      {japanese, morning, QStringLiteral("2024/03/05 9時07分03秒 ") + zone},
      {german, morning, QStringLiteral("05.03.24 09:07:03 ") + zone},
      {japanese, QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0)), QStringLiteral("2024/12/31")},
      // Only hours, minutes and seconds count.
      {japanese, QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0, 500)), QStringLiteral("2024/12/31")},
      {japanese, QDateTime(QDate(2024, 12, 31), QTime(0, 0, 1)),
       QStringLiteral("2024/12/31 0時00分01秒 ") +
           QDateTime(QDate(2024, 12, 31), QTime(0, 0, 1)).timeZoneAbbreviation()},
  };
  for (const TimeCase& c : cases)
    EXPECT_EQ(ReportFormat::resultTime(c.when, c.locale).toStdString(), c.shown.toStdString());
}

TEST(ReportFormat, TimeNamesTheLocalZoneNotUtc) {
  // A result's time is local; a bare QTime would be labelled UTC.
  const QDateTime when(QDate(2024, 7, 1), QTime(15, 0, 0));
  if (when.offsetFromUtc() == 0) GTEST_SKIP() << "the local zone is UTC here";
  const QString shown =
      ReportFormat::resultTime(when, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_FALSE(shown.contains(QStringLiteral("UTC"))) << shown.toStdString();
}

}  // namespace
