/*
 * Turns page visits and form posts into requests handled directly by a WebQuiz. Both go through
 * one send step, which attaches the kept cookies and peer address, then stores what the response
 * changes for the next request. A post takes its token from an earlier page, so a page with a form
 * must be fetched first.
 */
#include "WebBrowser.h"

#include <QRegularExpression>

#include "TestCookie.h"

WebResponse WebBrowser::get(const QString& path, const QList<std::pair<QString, QString>>& query) {
  WebRequest request;
  request.method = "GET";
  request.path = path;
  request.fields = query;
  return send(std::move(request));
}

WebResponse WebBrowser::post(const QString& path, QList<std::pair<QString, QString>> fields) {
  bool hasCsrf = false;
  for (const auto& field : fields) hasCsrf = hasCsrf || field.first == QLatin1String("csrf");
  if (!hasCsrf) fields.append({QStringLiteral("csrf"), QString::fromLatin1(csrf_)});
  WebRequest request;
  request.method = "POST";
  request.path = path;
  request.fields = std::move(fields);
  return send(std::move(request));
}

WebResponse WebBrowser::follow(const WebResponse& response) {
  if (response.status != 303) return response;
  return get(QString::fromUtf8(response.header("Location")));
}

WebResponse WebBrowser::postAndFollow(const QString& path,
                                      const QList<std::pair<QString, QString>>& fields) {
  return follow(post(path, fields));
}

WebResponse WebBrowser::send(WebRequest request) {
  request.sessionCookie = cookie_;
  request.testsCookie = testsCookie_;
  request.peer = peer_;
  WebResponse response = quiz_.handle(request);
  for (const auto& [name, value] : response.headers) {
    if (name != "Set-Cookie") continue;
    const QByteArray pair = value.split(';').first();
    const QByteArray cookieName = pair.left(pair.indexOf('='));
    // Splits at the first '=' only, so a value containing '=' stays whole: "a=b=c" gives "b=c".
    const QByteArray cookieValue = pair.mid(pair.indexOf('=') + 1);
    if (cookieName == WebQuiz::kSessionCookie) cookie_ = cookieValue;
    if (cookieName == TestCookie::kName)
      testsCookie_ = value.contains("Max-Age=0") ? QByteArray() : cookieValue;
  }
  // A redirect leaves the previous page and token in place, so a test can post the same form
  // twice.
  if (response.status != 303) {
    html_ = QString::fromUtf8(response.body);
    static const QRegularExpression csrfField(
        QStringLiteral("name=\"csrf\" value=\"([0-9a-f]+)\""));
    const QRegularExpressionMatch match = csrfField.match(html_);
    // A page without a token field keeps the earlier token.
    if (match.hasMatch()) csrf_ = match.captured(1).toLatin1();
  }
  return response;
}
