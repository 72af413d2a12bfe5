#include "Html.h"

#include <QUrl>

namespace Html {

QString escape(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (const QChar ch : text) {
    switch (ch.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '\'':
        out += QLatin1String("&#39;");
        break;
      default:
        out += ch;
    }
  }
  return out;
}

QString queryValue(const QString& text) {
  return escape(QString::fromLatin1(QUrl::toPercentEncoding(text)));
}

QString page(const QString& title, const QString& body) {
  // The style sheet and the script are the service's own files: a classroom
  // may have no internet, and the content security policy allows no inline code.
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<title>%1</title>\n<link rel=\"stylesheet\" href=\"/static/web.css\">\n"
             "<script src=\"/static/web.js\" defer></script>\n</head>\n<body>\n<main>\n%2</main>\n"
             "</body>\n</html>\n")
      .arg(escape(title), body);
}

}  // namespace Html
