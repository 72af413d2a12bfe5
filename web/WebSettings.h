#pragma once

#include <QString>
#include <QStringList>

#include "Settings.h"

// korubera-web's settings: from its ini file (--config FILE) or, for a quick
// start, from --listen ADDRESS:PORT and --connection CONNINFO.
//
//   [web]
//   address=0.0.0.0
//   port=8443
//   connection=host=db.school.example dbname=korubera user=korubera_web
//   certificate=/etc/korubera/web.crt
//   key=/etc/korubera/web.key
//   plain_http=false     ; true allows plain HTTP on an address other than loopback
//   connections=16       ; learner connections to the classroom server
//   logins_per_minute=30 ; quizzes started from one client address in a minute
//   daily_review=20      ; the most questions 今日の復習 asks (0: not offered)
struct WebSettings {
  QString address = QStringLiteral("127.0.0.1");
  int port = 8080;
  QString connection;
  QString certificate;
  QString key;
  bool plainHttpAllowed = false;
  int connections = 16;
  // A classroom behind one address (a proxy, a school's NAT) needs more.
  int loginsPerMinute = 30;
  // The desktop's [Quiz] DailyReview lives in the settings file beside each
  // desktop program, which the service does not see: its own key has the
  // same default and range.
  int dailyReview = Settings::kDailyReviewDefault;

  bool https() const { return !certificate.isEmpty(); }
};

// Reads the command line. Returns the reasons it cannot serve (Japanese, one
// a line); empty when the settings are sound. Plain HTTP is refused on any
// address but the loopback unless the settings allow it explicitly.
QStringList readWebSettings(const QStringList& arguments, WebSettings& settings);
