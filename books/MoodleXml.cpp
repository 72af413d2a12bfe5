#include "MoodleXml.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>

#include "StoreError.h"
#include "XmlInput.h"

namespace MoodleXml {
namespace {

using FormatReading::Found;

// A text of Moodle's: the <text> inside `element` in the format its
// attribute names.
struct MoodleText {
  QString format;
  QString text;
  bool hasFeedback = false;  // an answer's own feedback, not empty
};

MoodleText readText(XmlInput& xml) {
  MoodleText result;
  result.format = xml.attribute("format");
  while (xml.nextElement()) {
    const auto name = xml.name();
    if (name == u"text")
      result.text = xml.text();
    else if (name == u"feedback")
      result.hasFeedback = !xml.text().trimmed().isEmpty();
    else
      xml.skip();
  }
  return result;
}

// The question's texts are kept in their formats: they are made plain text
// by the judging (FormatReading::makePlain), on another thread than the
// parse.
void readMultichoice(XmlInput& xml, Found& found) {
  QString questionText, questionFormat, explanation, explanationFormat;
  QStringList answers, answerFormats;
  QList<bool> right;
  QString partial;  // the first fraction that is neither 100 nor 0
  bool single = true;
  bool answerFeedback = false;
  while (xml.nextElement()) {
    const auto name = xml.name();
    if (name == u"questiontext") {
      MoodleText text = readText(xml);
      questionText = std::move(text.text);
      questionFormat = std::move(text.format);
    } else if (name == u"generalfeedback") {
      MoodleText text = readText(xml);
      explanation = std::move(text.text);
      explanationFormat = std::move(text.format);
    } else if (name == u"answer") {
      const QString fraction = xml.attribute("fraction");
      MoodleText text = readText(xml);
      answers.append(std::move(text.text));
      answerFormats.append(std::move(text.format));
      answerFeedback |= text.hasFeedback;
      bool ok = false;
      const double value = fraction.toDouble(&ok);
      right.append(ok && value == 100);
      if ((!ok || (value != 100 && value != 0)) && partial.isNull()) partial = fraction;
    } else if (name == u"single") {
      const QString value = xml.text().trimmed().toLower();
      single = value != u"false" && value != u"0";
    } else {
      xml.skip();
    }
  }
  found.values = {questionText, {}, {}, {}, explanation};
  found.formats = {questionFormat, {}, {}, {}, explanationFormat};
  if (!single) found.refuse(QStringLiteral("答えを複数選ぶ問題は取り込めません"));
  if (!partial.isNull())
    found.refuse(QStringLiteral("部分点の答えがあります (fraction=\"%1\")").arg(partial));
  FormatReading::takeAnswers(found, answers, right, answerFormats);
  if (answerFeedback) found.warn(QStringLiteral("答えごとのフィードバックは取り込みません"));
}

}  // namespace

void read(QIODevice& device, FormatReading::Reading& reading) {
  XmlInput xml(device, reading.name);
  if (!xml.nextElement() || xml.name() != u"quiz")
    throwStoreError(reading.name, StoreAction::Load, StoreCause::BadText,
                    QStringLiteral("Moodle XML ではありません (<quiz> がありません)"));
  int categories = 0;
  int number = 0;
  while (xml.nextElement()) {
    reading.checkCancelled();
    if (xml.name() != u"question") {
      xml.skip();
      continue;
    }
    const QString type = xml.attribute("type");
    Found found;
    found.line = static_cast<int>(xml.reader().lineNumber());
    ++number;
    if (type == u"category") {
      ++categories;
      xml.skip();
      continue;
    }
    if (type == u"multichoice") {
      readMultichoice(xml, found);
    } else {
      // The text is shown, so that the teacher sees which question it was.
      while (xml.nextElement()) {
        if (xml.name() == u"questiontext") {
          const MoodleText text = readText(xml);
          found.values = {FormatReading::plainText(text.text, text.format, found)};
        } else {
          xml.skip();
        }
      }
      found.issues.clear();
      found.refuse(FormatReading::otherTypeMessage(QStringLiteral("種類「%1」の問題").arg(type)));
    }
    found.values.resize(5);
    reading.visit(std::move(found));
  }
  if (categories > 0)
    reading.notes.append(QStringLiteral("カテゴリ %1 件を読み飛ばしました").arg(categories));
}

QString nameOf(const BookQuestion::Question& question, int number) {
  constexpr int kNameLength = 40;
  QStringView line = question.question;
  if (const qsizetype end = line.indexOf(u'\n'); end >= 0) line = line.first(end);
  line = line.trimmed();
  if (line.isEmpty()) return QStringLiteral("問題 %1").arg(number);
  if (line.size() > kNameLength) return line.first(kNameLength - 1).toString() + u'…';
  return line.toString();
}

// The XML is written as UTF-8 text: a question's few fixed elements around
// its escaped values, each value encoded straight into the file's bytes.
// (QXmlStreamWriter took ten times as long as the CSV export for the same
// book, and text gathered as UTF-16 first took twice the memory and a
// second pass.)
struct Writer::Impl {
  QByteArray out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n");
  QStringEncoder utf8{QStringEncoder::Utf8};
  int count = 0;
  char* at = nullptr;  // where the question being written goes on

  // Room in `out` for a question of these values at their longest: five
  // bytes a UTF-16 unit ("&amp;"; UTF-8 takes at most three), and the
  // markup around them. The buffer is doubled when it runs out (left to
  // grow by each value's resize, the export took half as long again), and
  // the question is written through a pointer into that room: resizing
  // and appending value by value cost about a quarter of the writer's
  // processor time.
  void begin(qsizetype units) {
    constexpr qsizetype kMarkup = 1024;
    const qsizetype needed = kMarkup + 5 * units;
    if (out.capacity() - out.size() < needed)
      out.reserve(std::max(2 * out.capacity(), out.size() + needed));
    const qsizetype size = out.size();
    out.resize(size + needed);
    at = out.data() + size;
  }

  void end() { out.truncate(at - out.constData()); }

  void put(const char* markup) {
    const std::size_t length = std::strlen(markup);
    std::memcpy(at, markup, length);
    at += length;
  }

  void encoded(QStringView text) {
    if (!text.isEmpty()) at = utf8.appendToBuffer(at, text);
  }

  // `value` as element content: "&", "<" and ">" escaped, and a carriage
  // return, which a reader would take for a line break, as its reference.
  // Quotes need no escaping outside attribute values.
  void escaped(QStringView value) {
    qsizetype plain = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
      const char16_t c = value[i].unicode();
      if (c > u'>') continue;  // above every character escaped
      const char* reference = nullptr;
      switch (c) {
        case u'&':
          reference = "&amp;";
          break;
        case u'<':
          reference = "&lt;";
          break;
        case u'>':
          reference = "&gt;";
          break;
        case u'\r':
          reference = "&#13;";
          break;
        default:
          continue;
      }
      encoded(value.sliced(plain, i - plain));
      put(reference);
      plain = i + 1;
    }
    encoded(value.sliced(plain));
  }

  // Plain text: what the book holds is shown as it stands, line breaks and
  // runs of spaces included.
  void text(const char* element, const QString& value, const char* attributes = "") {
    put("<");
    put(element);
    put(attributes);
    put(" format=\"plain_text\"><text>");
    escaped(value);
    put("</text></");
    put(element);
    put(">");
  }
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {}

Writer::~Writer() = default;

void Writer::add(const BookQuestion::Question& question) {
  Impl& w = *impl_;
  ++w.count;
  const QString name = nameOf(question, w.count);
  w.begin(name.size() + question.question.size() + question.correct.size() +
          question.mistake1.size() + question.mistake2.size() + question.explanation.size());
  w.put("<question type=\"multichoice\"><name><text>");
  w.escaped(name);
  w.put("</text></name>");
  w.text("questiontext", question.question);
  w.text("generalfeedback", question.explanation);
  // Grade, penalty and numbering are left to the platform's defaults.
  w.put("<single>true</single><shuffleanswers>true</shuffleanswers>");
  w.text("answer", question.correct, " fraction=\"100\"");
  w.text("answer", question.mistake1, " fraction=\"0\"");
  w.text("answer", question.mistake2, " fraction=\"0\"");
  // One question a line, so that the file reads well and its lines say where
  // each question is.
  w.put("</question>\n");
  w.end();
}

QByteArray Writer::finish() {
  impl_->out += "</quiz>\n";
  return std::move(impl_->out);
}

}  // namespace MoodleXml
