/*
 * Turns QTI items into found questions and questions into QTI items, singly or in zip packages. On
 * the way in, read and readPackage both lead to readItem, which first gathers the raw parts of an
 * item and only then makes them plain text and decides whether to refuse the question. A package
 * has its entry names and declared sizes checked before anything in it is unpacked, and its
 * manifest decides which items are read and in what order. On the way out, PackageWriter writes
 * one item per question and remembers the paths, from which finish makes the manifest, so finish
 * comes last and once.
 */
#include "QtiFormat.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <QBuffer>
#include <QXmlStreamWriter>

#include <QFileInfo>
#include <QRegularExpression>

#include "HtmlText.h"
#include "MoodleXml.h"
#include "Progress.h"
#include "QuestionImport.h"
#include "StoreError.h"
#include "XmlInput.h"

namespace QtiFormat {
namespace {

using FormatReading::Found;

const QString kQtiNamespace = QStringLiteral("http://www.imsglobal.org/xsd/imsqti_v2p1");
const QString kManifestNamespace = QStringLiteral("http://www.imsglobal.org/xsd/imscp_v1p1");
const QString kSchemaInstance = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString kMatchCorrect =
    QStringLiteral("http://www.imsglobal.org/question/qti_v2p1/rptemplates/match_correct");
const QString kManifest = QStringLiteral("imsmanifest.xml");

// The plain text of HTML read from an item, noting what was dropped.
QString plainOf(const QString& html, Found& found) {
  const HtmlText::Plain plain = HtmlText::toPlain(html);
  if (!plain.dropped.isEmpty()) found.warn(HtmlText::droppedMessage(plain.dropped));
  return plain.text;
}

// The raw parts of one assessmentItem, gathered before any of it is judged. choiceIds and
// choiceHtml run in parallel: the same index means the same choice.
struct Item {
  QStringList bodyHtml;  // the item body's text around the interaction
  QString promptHtml;
  QStringList choiceIds;
  QStringList choiceHtml;
  QStringList correct;
  // Stands when the interaction gives no maxChoices or an empty one.
  QString maxChoices = QStringLiteral("1");
  int interactions = 0;
  QStringList otherInteractions;
  bool partialCredit = false;
  QStringList feedbackHtml;
};

// Consumes the interaction up to and including its end tag. A second interaction adds its choices
// to the same lists, which does no harm because readItem refuses an item whose count is not 1.
void readChoiceInteraction(XmlInput& xml, Item& item) {
  ++item.interactions;
  const QString max = xml.attribute("maxChoices");
  if (!max.isEmpty()) item.maxChoices = max;
  while (xml.nextElement()) {
    if (xml.name() == u"prompt") {
      item.promptHtml = xml.innerHtml();
    } else if (xml.name() == u"simpleChoice") {
      // The identifier is taken before innerHtml, which moves the reader on from the start tag
      // that carries it.
      item.choiceIds.append(xml.attribute("identifier"));
      item.choiceHtml.append(xml.innerHtml());
    } else {
      xml.skip();
    }
  }
}

// The item body: its text, and the interactions in it at any depth.
void readBody(XmlInput& xml, Item& item) {
  QString html;
  // Depth starts at 1 for the itemBody already opened and reaches 0 at its end tag. For
  // <p>Which?<choiceInteraction/></p> it goes 1, 2, 1, 0 and leaves "<p>Which?<br></p>". Tags are
  // rebuilt by name alone, without their attributes.
  for (int depth = 1; depth > 0;) {
    switch (xml.next()) {
      case QXmlStreamReader::StartElement: {
        const QString name = xml.name().toString();
        // Tested before the suffix below, which "choiceInteraction" matches as well.
        if (name == u"choiceInteraction") {
          // The call takes the end tag too, so depth is left as it was.
          readChoiceInteraction(xml, item);
          // The break keeps the text before the interaction apart from the text after it.
          html += QStringLiteral("<br>");
        } else if (name.endsWith(u"Interaction")) {
          // The name alone is enough for readItem to refuse the item, so the content is skipped.
          item.otherInteractions.append(name);
          xml.skip();
        } else {
          ++depth;
          html += u'<' + name + u'>';
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        // The end tag of itemBody itself is not written, as its start tag was not.
        if (--depth > 0) html += QStringLiteral("</") + xml.name().toString() + u'>';
        break;
      case QXmlStreamReader::Characters:
        // The reader hands text over with its entities resolved, so it is escaped again: "a &lt;
        // b" arrives as "a < b" and would otherwise look like the start of a tag in the rebuilt
        // HTML.
        html += xml.reader().text().toString().toHtmlEscaped();
        break;
      case QXmlStreamReader::EndDocument:
        xml.fail(QStringLiteral("XML が途中で終わっています"));
      default:
        break;
    }
  }
  item.bodyHtml.append(html);
}

// Adds the correct values of one responseDeclaration to the item. The values of several
// declarations end up in one list, and the mere presence of a mapping marks the item as giving
// partial credit.
void readResponse(XmlInput& xml, Item& item) {
  while (xml.nextElement()) {
    if (xml.name() == u"correctResponse") {
      while (xml.nextElement())
        if (xml.name() == u"value")
          item.correct.append(xml.text().trimmed());
        else
          xml.skip();
    } else if (xml.name() == u"mapping" || xml.name() == u"areaMapping") {
      item.partialCredit = true;
      xml.skip();
    } else {
      xml.skip();
    }
  }
}

// A path inside a package that stays inside it.
bool staysInside(const QString& path) {
  // Rejects absolute paths with either slash, and with the colon also drive letters and web
  // addresses. An empty path is rejected too, so a manifest entry with an empty href refuses the
  // package.
  if (path.isEmpty() || path.startsWith(u'/') || path.startsWith(u'\\') || path.contains(u':'))
    return false;
  // Both slashes separate parts, whatever the platform. "items\..\x.xml" is rejected for its
  // middle part, while "a..b.xml" passes because no whole part equals "..".
  for (const QString& part : path.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
    if (part == u"..") return false;
  return true;
}

[[noreturn]] void refusePackage(const QString& name, const QString& message) {
  throwStoreError(name, StoreAction::Load, StoreCause::Refused, message);
}

// The entries of an open package, checked before one is read.
struct Entries {
  QHash<QString, qint64> sizes;  // declared unpacked size by name
};

// Refuses the package as a whole at the first entry that breaks a rule; what it returns is the
// size table that readEntry and readPackage rely on.
Entries checkEntries(QuaZip& zip, const QString& name) {
  const int count = zip.getEntriesCount();
  // The count comes first, so the full list of entries is not built for a package that has too
  // many.
  if (count > kMaxEntries)
    refusePackage(name, QStringLiteral("パッケージのファイルが多すぎます (%1 個。%2 個まで)")
                            .arg(count)
                            .arg(kMaxEntries));
  Entries entries;
  qint64 total = 0;
  for (const QuaZipFileInfo64& info : zip.getFileInfoList64()) {
    if (!staysInside(info.name))
      refusePackage(
          name,
          QStringLiteral("パッケージに、フォルダの外を指すパス「%1」があります").arg(info.name));
    // These are the sizes the package declares; readEntry holds each entry to its own when it
    // unpacks it.
    total += qint64(info.uncompressedSize);
    // The shift by 20 in the message turns bytes into MiB: 1,048,576 bytes read as 1.
    if (total > QuestionImport::kMaxFileSize)
      refusePackage(name, QStringLiteral("パッケージを展開すると大きすぎます (%1 MiB まで)")
                              .arg(QuestionImport::kMaxFileSize >> 20));
    entries.sizes.insert(info.name, qint64(info.uncompressedSize));
  }
  return entries;
}

// The unpacked bytes of `entry`, never more than it declared.
QByteArray readEntry(QuaZip& zip, const Entries& entries, const QString& entry,
                     const QString& name) {
  // Selects the entry that the QuaZipFile below opens, so it has to come first. Callers make sure
  // that the entry is in `entries`; an unknown name would count as declared with size 0.
  if (!zip.setCurrentFile(entry))
    throwStoreError(name, StoreAction::Load, StoreCause::Missing,
                    QStringLiteral("パッケージに「%1」がありません").arg(entry));
  QuaZipFile file(&zip);
  if (!file.open(QIODevice::ReadOnly))
    throwStoreError(name, StoreAction::Load, StoreCause::Corrupt,
                    QStringLiteral("パッケージの「%1」を読めません").arg(entry));
  const qint64 declared = entries.sizes.value(entry);
  // Asks for one byte more than declared so that an overrun shows without unpacking the rest: for
  // 100 declared bytes, 101 received mean the entry is larger than it said.
  QByteArray bytes = file.read(declared + 1);
  if (bytes.size() > declared)
    refusePackage(
        name, QStringLiteral("パッケージの「%1」が、書かれた大きさより大きくなります").arg(entry));
  // Catches the other cases: an unpacking error, or fewer bytes than declared.
  if (file.getZipError() != UNZ_OK || bytes.size() != declared)
    throwStoreError(name, StoreAction::Load, StoreCause::Corrupt,
                    QStringLiteral("パッケージの「%1」が壊れています").arg(entry));
  return bytes;
}

// The item files the manifest lists, relative to the package's root.
QStringList itemsOfManifest(const QByteArray& manifest, const QString& name) {
  QBuffer buffer;
  // QBuffer does not accept new data while it is open, so setData comes before open.
  buffer.setData(manifest);
  buffer.open(QIODevice::ReadOnly);
  XmlInput xml(buffer, name + u'/' + kManifest);
  QStringList items;
  // A std::function, because the lambda calls itself to go down one level. Each call goes through
  // the children of one element.
  std::function<void()> walk = [&] {
    while (xml.nextElement()) {
      // A prefix is compared, so "imsqti_item_xmlv2p1", the type finish writes, matches along with
      // other versions. Hrefs are collected unchecked; readPackage checks each one.
      if (xml.name() == u"resource" && xml.attribute("type").startsWith(u"imsqti_item")) {
        items.append(xml.attribute("href"));
        xml.skip();
      } else {
        // Any other element is entered, so resources are found at whatever depth they stand, as in
        // manifest, resources, resource.
        walk();
      }
    }
  };
  walk();
  return items;
}

// Writes line breaks as br elements, since a bare newline in the markup would count as mere space.
// "a\n\nb" becomes a, br, br, b.
void writeText(QXmlStreamWriter& xml, const QString& text) {
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) xml.writeEmptyElement(QStringLiteral("br"));
    xml.writeCharacters(lines[i]);
  }
}

}  // namespace

// Fills `found` from one item. The question and explanation are set before the type is judged, so
// a refused question still carries its text.
void readItem(QIODevice& device, const QString& name, Found& found) {
  XmlInput xml(device, name);
  if (!xml.nextElement() || xml.name() != u"assessmentItem")
    xml.fail(QStringLiteral("QTI の問題ファイルではありません (assessmentItem がありません)"));
  Item item;
  // An item without responseProcessing is taken as plain right or wrong.
  QString processing = kMatchCorrect;
  while (xml.nextElement()) {
    // A view into the reader's own text: all comparisons are made before the chosen branch moves
    // the reader on.
    const QStringView element = xml.name();
    if (element == u"responseDeclaration")
      readResponse(xml, item);
    else if (element == u"itemBody")
      readBody(xml, item);
    else if (element == u"responseProcessing") {
      processing = xml.attribute("template");
      xml.skip();
    } else if (element == u"modalFeedback")
      item.feedbackHtml.append(xml.innerHtml());
    else
      xml.skip();
  }
  QStringList question;
  // The body text goes before the prompt, wherever the interaction stood within the body.
  for (const QString& html : item.bodyHtml) question.append(plainOf(html, found));
  if (!item.promptHtml.isEmpty()) question.append(plainOf(item.promptHtml, found));
  // Drops empty pieces so that the join adds no blank line: {"", "Which?"} becomes "Which?".
  question.removeAll(QString());
  // The order is question, three answers, explanation. The answers stay empty when the item is
  // refused for its type below.
  found.values = {question.join(u'\n'), {}, {}, {}, {}};
  QStringList feedback;
  for (const QString& html : item.feedbackHtml) feedback.append(plainOf(html, found));
  found.values[4] = feedback.join(u'\n');

  // Without exactly one choiceInteraction there is no single set of choices to judge. The message
  // names another kind of interaction first, then a lack of choices, then too many sets.
  if (!item.otherInteractions.isEmpty() || item.interactions != 1) {
    const QString kind = !item.otherInteractions.isEmpty()
                             ? QStringLiteral("「%1」の問題").arg(item.otherInteractions.first())
                         : item.interactions == 0
                             ? QStringLiteral("選択肢 (choiceInteraction) のない問題")
                             : QStringLiteral("選択肢の組が %1 つある問題").arg(item.interactions);
    // Warnings about dropped markup are pointless for a question that is not taken, so only the
    // refusal remains.
    found.issues.clear();
    found.refuse(FormatReading::otherTypeMessage(kind));
    return;
  }
  QStringList choices;
  QList<bool> right;
  for (qsizetype i = 0; i < item.choiceIds.size(); ++i) {
    choices.append(plainOf(item.choiceHtml[i], found));
    // Parallel to choices: the ids A, B, C with the correct value "B" give false, true, false.
    right.append(item.correct.contains(item.choiceIds[i]));
  }
  // Compared as text, so "0", which means no limit in QTI, is refused as well. Neither this check
  // nor the next one returns, so one question can collect both refusals.
  if (item.maxChoices != u"1")
    found.refuse(QStringLiteral("答えを複数選ぶ問題は取り込めません (maxChoices=\"%1\")")
                     .arg(item.maxChoices));
  if (item.partialCredit || processing.contains(u"map_response"))
    found.refuse(QStringLiteral("部分点のある問題は取り込めません"));
  FormatReading::takeAnswers(found, choices, right);
}

// An item file holds one question, so its line is always 1 and its place stays empty.
void read(QIODevice& device, FormatReading::Reading& reading) {
  Found found;
  found.line = 1;
  readItem(device, reading.name, found);
  reading.visit(std::move(found));
}

void readPackage(QIODevice& device, FormatReading::Reading& reading) {
  QuaZip zip(&device);
  if (!zip.open(QuaZip::mdUnzip))
    throwStoreError(reading.name, StoreAction::Load, StoreCause::BadText,
                    QStringLiteral("zip ファイルとして読めません"));
  // Must come before the first readEntry, which trusts the sizes gathered here.
  const Entries entries = checkEntries(zip, reading.name);
  if (!entries.sizes.contains(kManifest))
    throwStoreError(reading.name, StoreAction::Load, StoreCause::BadText,
                    QStringLiteral("パッケージに imsmanifest.xml がありません"));
  const QStringList items =
      itemsOfManifest(readEntry(zip, entries, kManifest, reading.name), reading.name);
  int number = 0;
  for (const QString& href : items) {
    reading.checkCancelled();
    Found found;
    // The item's number in the manifest stands in for a line number; the place tells the person
    // which file it is.
    found.line = ++number;
    found.place = QStringLiteral("%1 問目 (%2)").arg(number).arg(href);
    // The manifest's paths are separate text from the entry names already checked. A bad one
    // refuses the whole package, whereas a missing file below costs only its own question.
    if (!staysInside(href))
      refusePackage(
          reading.name,
          QStringLiteral("imsmanifest.xml に、フォルダの外を指すパス「%1」があります").arg(href));
    if (!entries.sizes.contains(href)) {
      // Five empty values give the refused question the same shape as one that was read.
      found.values.resize(5);
      found.refuse(QStringLiteral("パッケージに「%1」がありません").arg(href));
    } else {
      QBuffer buffer;
      buffer.setData(readEntry(zip, entries, href, reading.name));
      buffer.open(QIODevice::ReadOnly);
      // The name joins package and item, so an XML error points to the file inside the zip.
      readItem(buffer, reading.name + u'/' + href, found);
    }
    if (reading.progress) reading.progress->advance(number, items.size());
    reading.visit(std::move(found));
  }
}

QByteArray item(const BookQuestion::Question& question, const QString& identifier, int number) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QXmlStreamWriter xml(&buffer);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  // Both namespaces are declared before the start element so that they land on it. Without the xsi
  // line, Qt would make up a prefix for schemaLocation.
  xml.writeDefaultNamespace(kQtiNamespace);
  xml.writeNamespace(kSchemaInstance, QStringLiteral("xsi"));
  xml.writeStartElement(kQtiNamespace, QStringLiteral("assessmentItem"));
  xml.writeAttribute(kSchemaInstance, QStringLiteral("schemaLocation"),
                     kQtiNamespace + QStringLiteral(" http://www.imsglobal.org/xsd/qti/qtiv2p1/"
                                                    "imsqti_v2p1.xsd"));
  xml.writeAttribute(QStringLiteral("identifier"), identifier);
  xml.writeAttribute(QStringLiteral("title"), MoodleXml::nameOf(question, number));
  xml.writeAttribute(QStringLiteral("adaptive"), QStringLiteral("false"));
  xml.writeAttribute(QStringLiteral("timeDependent"), QStringLiteral("false"));

  xml.writeStartElement(QStringLiteral("responseDeclaration"));
  xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("RESPONSE"));
  xml.writeAttribute(QStringLiteral("cardinality"), QStringLiteral("single"));
  xml.writeAttribute(QStringLiteral("baseType"), QStringLiteral("identifier"));
  xml.writeStartElement(QStringLiteral("correctResponse"));
  // "A" is the right answer because the choices below are written with question.correct first; the
  // two must change together. "RESPONSE" likewise has to match the responseIdentifier of the
  // interaction.
  xml.writeTextElement(QStringLiteral("value"), QStringLiteral("A"));
  xml.writeEndElement();
  xml.writeEndElement();

  // The match_correct template named further down sets SCORE, so the item has to declare it.
  xml.writeStartElement(QStringLiteral("outcomeDeclaration"));
  xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("SCORE"));
  xml.writeAttribute(QStringLiteral("cardinality"), QStringLiteral("single"));
  xml.writeAttribute(QStringLiteral("baseType"), QStringLiteral("float"));
  xml.writeStartElement(QStringLiteral("defaultValue"));
  xml.writeTextElement(QStringLiteral("value"), QStringLiteral("0"));
  xml.writeEndElement();
  xml.writeEndElement();
  // Declared under the same condition as the modalFeedback that refers to it; one without the
  // other would leave the item inconsistent.
  if (!question.explanation.isEmpty()) {
    xml.writeStartElement(QStringLiteral("outcomeDeclaration"));
    xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("FEEDBACK"));
    xml.writeAttribute(QStringLiteral("cardinality"), QStringLiteral("single"));
    xml.writeAttribute(QStringLiteral("baseType"), QStringLiteral("identifier"));
    xml.writeEndElement();
  }

  xml.writeStartElement(QStringLiteral("itemBody"));
  xml.writeStartElement(QStringLiteral("choiceInteraction"));
  xml.writeAttribute(QStringLiteral("responseIdentifier"), QStringLiteral("RESPONSE"));
  xml.writeAttribute(QStringLiteral("shuffle"), QStringLiteral("true"));
  xml.writeAttribute(QStringLiteral("maxChoices"), QStringLiteral("1"));
  xml.writeStartElement(QStringLiteral("prompt"));
  writeText(xml, question.question);
  xml.writeEndElement();
  // The right answer always comes first in the file; shuffle="true" above asks the player to mix
  // the order.
  const QString choices[] = {question.correct, question.mistake1, question.mistake2};
  const char* ids[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    xml.writeStartElement(QStringLiteral("simpleChoice"));
    xml.writeAttribute(QStringLiteral("identifier"), QLatin1String(ids[i]));
    xml.writeCharacters(choices[i]);
    xml.writeEndElement();
  }
  xml.writeEndElement();  // choiceInteraction
  xml.writeEndElement();  // itemBody

  // Qt keeps an empty element open for attributes until the next write, so the template lands on
  // it.
  xml.writeEmptyElement(QStringLiteral("responseProcessing"));
  xml.writeAttribute(QStringLiteral("template"), kMatchCorrect);
  if (!question.explanation.isEmpty()) {
    // Shown to the learner whatever was answered: FEEDBACK is never set to
    // the identifier a "hide" feedback waits for.
    xml.writeStartElement(QStringLiteral("modalFeedback"));
    xml.writeAttribute(QStringLiteral("outcomeIdentifier"), QStringLiteral("FEEDBACK"));
    xml.writeAttribute(QStringLiteral("showHide"), QStringLiteral("hide"));
    xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("EXPLANATION"));
    writeText(xml, question.explanation);
    xml.writeEndElement();
  }
  xml.writeEndElement();  // assessmentItem
  xml.writeEndDocument();
  // QBuffer writes straight into bytes, so they are complete although the buffer is still open.
  return bytes;
}

// The member order matters: buffer points to bytes and zip to buffer, so they are built in this
// order and destroyed in reverse. `items` holds the paths written so far; its length gives the
// next number and finish lists it in the manifest.
struct PackageWriter::Impl {
  QString source;
  QByteArray bytes;
  QBuffer buffer{&bytes};
  QuaZip zip{&buffer};
  QStringList items;

  // Writes one entry in full and closes it before the next can be opened. Errors name the source
  // of the questions, with the entry in the message.
  void write(const QString& name, const QByteArray& content) {
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) ||
        file.write(content) != content.size()) {
      throwStoreError(source, StoreAction::Write, StoreCause::Unwritable,
                      QStringLiteral("パッケージに「%1」を書けません").arg(name));
    }
    file.close();
  }
};

PackageWriter::PackageWriter(const QString& source) : impl_(std::make_unique<Impl>()) {
  impl_->source = source;
  impl_->zip.setUtf8Enabled(true);
  if (!impl_->zip.open(QuaZip::mdCreate))
    throwStoreError(source, StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("パッケージを作れません"));
}

// Defined here because unique_ptr needs the complete Impl to delete it.
PackageWriter::~PackageWriter() = default;

void PackageWriter::add(const BookQuestion::Question& question) {
  const int number = static_cast<int>(impl_->items.size()) + 1;
  // The manifest takes one entry itself, so 9,999 questions make 10,000 entries, just what
  // checkEntries still accepts; question 10,000 is refused.
  if (number >= kMaxEntries)
    throwStoreError(
        impl_->source, StoreAction::Write, StoreCause::TooLarge,
        QStringLiteral("QTI のパッケージに書き出せるのは %1 問までです。問題集を分けるか、"
                       "Moodle XML で書き出してください")
            .arg(kMaxEntries - 1));
  // Padded to five digits: question 7 becomes "q00007" in "items/q00007.xml".
  const QString identifier = QStringLiteral("q%1").arg(number, 5, 10, QLatin1Char('0'));
  const QString path = QStringLiteral("items/%1.xml").arg(identifier);
  // Written before it is listed, so an item that fails does not appear in the manifest.
  impl_->write(path, item(question, identifier, number));
  impl_->items.append(path);
}

QByteArray PackageWriter::finish() {
  QByteArray manifest;
  QBuffer buffer(&manifest);
  buffer.open(QIODevice::WriteOnly);
  QXmlStreamWriter xml(&buffer);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeDefaultNamespace(kManifestNamespace);
  xml.writeStartElement(kManifestNamespace, QStringLiteral("manifest"));
  xml.writeAttribute(QStringLiteral("identifier"), QStringLiteral("MANIFEST"));
  xml.writeStartElement(QStringLiteral("metadata"));
  xml.writeTextElement(QStringLiteral("schema"), QStringLiteral("QTIv2.1 Package"));
  xml.writeTextElement(QStringLiteral("schemaversion"), QStringLiteral("1.0.0"));
  xml.writeEndElement();
  xml.writeEmptyElement(QStringLiteral("organizations"));
  xml.writeStartElement(QStringLiteral("resources"));
  for (const QString& path : impl_->items) {
    xml.writeStartElement(QStringLiteral("resource"));
    // Gets the identifier back from the path: "items/q00007.xml" gives "q00007", the same as in
    // the item itself.
    xml.writeAttribute(QStringLiteral("identifier"), QFileInfo(path).completeBaseName());
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("imsqti_item_xmlv2p1"));
    xml.writeAttribute(QStringLiteral("href"), path);
    // An empty element needs no end of its own, so the writeEndElement below closes the resource.
    xml.writeEmptyElement(QStringLiteral("file"));
    xml.writeAttribute(QStringLiteral("href"), path);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  impl_->write(kManifest, manifest);
  // Closing writes the zip's directory into the buffer. Only after it are the error code final and
  // the bytes a complete zip.
  impl_->zip.close();
  if (impl_->zip.getZipError() != ZIP_OK)
    throwStoreError(impl_->source, StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("パッケージを作れません"));
  return impl_->bytes;
}

}  // namespace QtiFormat
