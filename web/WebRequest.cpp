/*
 * Looks up fields and headers by linear search, where the first match wins, and decodes
 * form-encoded text into the ordered field list those searches expect.
 */
#include "WebRequest.h"

#include <QUrl>

QString WebRequest::field(const QString& name) const {
  // A missing field and one sent empty both give an empty string; has() tells them apart.
  for (const auto& [key, value] : fields)
    if (key == name) return value;
  return {};
}

bool WebRequest::has(const QString& name) const {
  for (const auto& field : fields)
    if (field.first == name) return true;
  return false;
}

QByteArray WebResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

QList<std::pair<QString, QString>> parseFormFields(const QByteArray& encoded) {
  QList<std::pair<QString, QString>> fields;
  for (const QByteArray& pair : encoded.split('&')) {
    if (pair.isEmpty()) continue;
    // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c".
    const qsizetype equals = pair.indexOf('=');
    QByteArray key = equals < 0 ? pair : pair.left(equals);
    QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
    // '+' must be replaced before percent-decoding: "1%2B1+x" becomes "1+1 x", whereas the reverse
    // order would lose the real plus.
    key.replace('+', ' ');
    value.replace('+', ' ');
    fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
  }
  return fields;
}
