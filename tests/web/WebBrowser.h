#pragma once

#include <QByteArray>
#include <QString>

#include "WebQuiz.h"

// A browser without HTTP: keeps the session cookie, sends the form's CSRF
// token and follows redirects, as a browser would, straight into WebQuiz.
class WebBrowser {
 public:
  explicit WebBrowser(WebQuiz& quiz, QString peer = QStringLiteral("192.0.2.1"))
      : quiz_(quiz), peer_(std::move(peer)) {}

  WebResponse get(const QString& path, const QList<std::pair<QString, QString>>& query = {});
  // Sends the form with the page's CSRF token added (unless `fields` has one).
  WebResponse post(const QString& path, QList<std::pair<QString, QString>> fields);
  // Follows a 303 with a GET, as browsers do.
  WebResponse follow(const WebResponse& response);
  WebResponse postAndFollow(const QString& path, const QList<std::pair<QString, QString>>& fields);

  // The last page seen as text, and its CSRF token.
  const QString& html() const { return html_; }
  QByteArray csrf() const { return csrf_; }
  QByteArray cookie() const { return cookie_; }
  // The tests kept for their review, as a browser keeps that cookie.
  QByteArray testsCookie() const { return testsCookie_; }
  void setTestsCookie(const QByteArray& value) { testsCookie_ = value; }

 private:
  WebResponse send(WebRequest request);

  WebQuiz& quiz_;
  QString peer_;
  QByteArray cookie_;
  QByteArray testsCookie_;
  QByteArray csrf_;
  QString html_;
};
