/*
 * Pulls tokens from one forward-only stream through next(), which turns malformed XML, a DOCTYPE
 * or an entity reference into a StoreError. The other readers build on it and share its position,
 * so after each start element the caller reads to that element's end, by text(), innerHtml(),
 * skip() or nextElement() until false, before looking for a sibling.
 */
#include "XmlInput.h"

#include "StoreError.h"

XmlInput::XmlInput(QIODevice& device, const QString& name) : xml_(&device), name_(name) {
  // Entities a declaration could make are never expanded, even were one
  // let through.
  xml_.setEntityExpansionLimit(0);
}

// Valid only while the start element is the current token; a missing attribute reads as an empty
// string.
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

// Stops at the first end tag: called again right after an unread child, it returns false for that
// child's end, not the parent's.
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

namespace {

// Reads to the end of the element just started, handing every token inside
// it (not the element's own end) to `visit`.
template <typename Visit>
void readElement(XmlInput& xml, const Visit& visit) {
  // Depth starts at 1 for the element already open. With b inside p it goes 1, 2, 1, 0: the end of
  // b is visited, that of p returns first.
  for (int depth = 1;;) {
    const QXmlStreamReader::TokenType token = xml.next();
    switch (token) {
      case QXmlStreamReader::StartElement:
        ++depth;
        break;
      case QXmlStreamReader::EndElement:
        if (--depth == 0) return;
        break;
      case QXmlStreamReader::EndDocument:
        // fail() throws, so this never falls through.
        xml.fail(QStringLiteral("XML が途中で終わっています"));
      default:
        break;
    }
    visit(token);
  }
}

}  // namespace

QString XmlInput::text() {
  QString text;
  readElement(*this, [&](QXmlStreamReader::TokenType token) {
    if (token == QXmlStreamReader::Characters) text += xml_.text();
  });
  return text;
}

void XmlInput::skip() {
  readElement(*this, [](QXmlStreamReader::TokenType) {});
}

QString XmlInput::innerHtml() {
  QString html;
  readElement(*this, [&](QXmlStreamReader::TokenType token) {
    switch (token) {
      case QXmlStreamReader::StartElement:
        // Attributes are dropped; only the local name is written.
        html += u'<' + xml_.name().toString() + u'>';
        break;
      case QXmlStreamReader::EndElement:
        html += QStringLiteral("</") + xml_.name().toString() + u'>';
        break;
      case QXmlStreamReader::Characters:
        // The parser has already decoded the text, so a literal "<" must be escaped again or it
        // would read as a tag.
        html += xml_.text().toString().toHtmlEscaped();
        break;
      default:
        break;
    }
  });
  return html;
}
