#pragma once

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

// XML of a file from outside, read as a stream: a document type declaration
// is refused before anything in it is used, so no external entity is ever
// fetched and no entity of a declaration expanded. Errors are StoreError
// naming the file: StoreCause::Refused for a declaration or an entity,
// StoreCause::BadText for XML that is not well formed.
class XmlInput {
 public:
  XmlInput(QIODevice& device, const QString& name);

  QXmlStreamReader& reader() { return xml_; }
  // The local name of the element just started.
  QStringView name() const { return xml_.name(); }
  QString attribute(const char* name) const;

  // The next start element inside the current one; false at its end.
  bool nextElement();
  // The text of the element just started, its children's text included,
  // read to its end.
  QString text();
  // The element just started as HTML ("<p>a<br></br>b</p>"), its content
  // only, read to its end: what HtmlText reads.
  QString innerHtml();
  // Reads past the element just started, keeping nothing of it.
  void skip();

  // The next token, refusing what is never read.
  QXmlStreamReader::TokenType next();

  [[noreturn]] void fail(const QString& message) const;

 private:
  QXmlStreamReader xml_;
  QString name_;
};
