/*
 * Checks how report values become text: a rate in a given locale, a result time in one fixed form,
 * and the times and numbers meant for files. Each result is compared as a std::string with a
 * literal, so a mismatch prints readably. Two of the tests switch the process-wide default locale
 * to prove it has no influence, and put the old one back at their end.
 */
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
  QDateTime when;
  const char* shown;
};

TEST(ReportFormat, ResultTimeIsJapaneseWhateverTheLocaleWithoutMidnight) {
  const TimeCase cases[] = {
      {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)), "2024/03/05 09:07:03"},
      {QDateTime(QDate(2026, 12, 15), QTime(14, 3, 22)), "2026/12/15 14:03:22"},
      {QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0)), "2024/12/31"},
      // Only hours, minutes and seconds count.
      {QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0, 500)), "2024/12/31"},
      {QDateTime(QDate(2024, 12, 31), QTime(0, 0, 1)), "2024/12/31 00:00:01"},
  };
  // A default-constructed QLocale takes over the current default, so it has to be made before the
  // first setDefault for the restore below to work.
  const QLocale before;
  for (const QLocale locale : {QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::English, QLocale::UnitedStates)}) {
    QLocale::setDefault(locale);
    for (const TimeCase& c : cases)
      EXPECT_EQ(ReportFormat::resultTime(c.when).toStdString(), c.shown);
  }
  QLocale::setDefault(before);
}

TEST(ReportFormat, FilesGetIsoTimesAndDecimalPoints) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(ReportFormat::fileTime(QDateTime(QDate(2026, 12, 15), QTime(14, 3, 22))).toStdString(),
            "2026-12-15T14:03:22");
  EXPECT_EQ(ReportFormat::fileTime(QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0))).toStdString(),
            "2024-01-02T00:00:00");
  EXPECT_EQ(ReportFormat::fileTime(QDateTime()).toStdString(), "");
  // Under the German default set above, locale-aware text would read 66,7 and 1.234.567,5, so a
  // dependence on the locale shows up here.
  EXPECT_EQ(ReportFormat::fileNumber(66.7).toStdString(), "66.7");
  EXPECT_EQ(ReportFormat::fileNumber(100).toStdString(), "100");
  EXPECT_EQ(ReportFormat::fileNumber(1234567.5).toStdString(), "1234567.5");  // no grouping
  QLocale::setDefault(before);
}

}  // namespace
