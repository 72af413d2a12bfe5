#pragma once

#include <QtGlobal>
#include <ctime>

// Every test program runs with the same time zone and locale, whatever the
// machine is set to, so that dates and numbers format the same everywhere.
inline void fixTestEnvironment() {
  qputenv("TZ", "Asia/Tokyo");
  tzset();
  qputenv("LC_ALL", "C.UTF-8");
  qunsetenv("LANG");
  qunsetenv("LANGUAGE");
}
