#include "XmlInput.h"

#include "StoreError.h"

XmlInput::XmlInput(QIODevice& device, const QString& name) : xml_(&device), name_(name) {
  // Entities a declaration could make are never expanded, even were one
  // let through.
  xml_.setEntityExpansionLimit(0);
}

QString XmlInput::attribute(const char* name) const {
  return xml_.attributes().value(QLatin1String(name)).toString();
}

void XmlInput::fail(const QString& message) const {
  throwStoreError(name_, StoreAction::Load, StoreCause::BadText,
                  QStringLiteral("%1 行目: %2").arg(xml_.lineNumber()).arg(message));
}

QXmlStreamReader::TokenType XmlInput::next() {
  const QXmlStreamReader::TokenType token = xml_.readNext();
  switch (token) {
    case QXmlStreamReader::DTD:
    case QXmlStreamReader::EntityReference:
      throwStoreError(name_, StoreAction::Load, StoreCause::Refused,
                      QStringLiteral("%1 行目: 文書型宣言 (DOCTYPE) や実体のある XML は、外の"
                                     "ファイルを読みにいくおそれがあるため読み込みません")
                          .arg(xml_.lineNumber()));
    case QXmlStreamReader::Invalid:
      throwStoreError(name_, StoreAction::Load, StoreCause::BadText,
                      QStringLiteral("%1 行目 %2 文字目: XML として読めません (%3)")
                          .arg(xml_.lineNumber())
                          .arg(xml_.columnNumber())
                          .arg(xml_.errorString()));
    default:
      return token;
  }
}

bool XmlInput::nextElement() {
  while (true) {
    switch (next()) {
      case QXmlStreamReader::StartElement:
        return true;
      case QXmlStreamReader::EndElement:
      case QXmlStreamReader::EndDocument:
        return false;
      default:
        break;
    }
  }
}

QString XmlInput::text() {
  QString text;
  for (int depth = 1; depth > 0;) {
    switch (next()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      case QXmlStreamReader::Characters:
        text += xml_.text();
        break;
      case QXmlStreamReader::EndDocument:
        fail(QStringLiteral("XML が途中で終わっています"));
      default:
        break;
    }
  }
  return text;
}

QString XmlInput::innerHtml() {
  QString html;
  for (int depth = 1; depth > 0;) {
    switch (next()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        html += u'<' + xml_.name().toString() + u'>';
        break;
      case QXmlStreamReader::EndElement:
        if (--depth > 0) html += QStringLiteral("</") + xml_.name().toString() + u'>';
        break;
      case QXmlStreamReader::Characters:
        html += xml_.text().toString().toHtmlEscaped();
        break;
      case QXmlStreamReader::EndDocument:
        fail(QStringLiteral("XML が途中で終わっています"));
      default:
        break;
    }
  }
  return html;
}
