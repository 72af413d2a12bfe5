#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// A request as the quiz's rules see it, without the HTTP library: the front
// fills it from the socket and sends back the response.
struct WebRequest {
  QByteArray method;  // "GET", "POST", ...
  QString path;
  // The query's fields for GET, the form's for POST, in the order sent.
  QList<std::pair<QString, QString>> fields;
  QByteArray sessionCookie;  // the session cookie's value, when sent
  QByteArray testsCookie;    // the tests kept for their review (TestCookie), when sent
  QString peer;              // the client's address, for the login limit

  // The first value of `name`; empty when missing.
  QString field(const QString& name) const;
  bool has(const QString& name) const;
};

// The fields of an application/x-www-form-urlencoded body or query, in order,
// decoded as UTF-8 ('+' is a space).
QList<std::pair<QString, QString>> parseFormFields(const QByteArray& encoded);

struct WebResponse {
  int status = 200;
  QByteArray contentType = "text/html; charset=utf-8";
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;

  QByteArray header(const QByteArray& name) const;
};
