#include "MoodleXml.h"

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

void readMultichoice(XmlInput& xml, Found& found) {
  QString questionText, explanation;
  QStringList answers;
  QList<bool> right;
  QStringList partial;
  bool single = true;
  bool answerFeedback = false;
  while (xml.nextElement()) {
    const auto name = xml.name();
    if (name == u"questiontext") {
      const MoodleText text = readText(xml);
      questionText = FormatReading::plainText(text.text, text.format, found);
    } else if (name == u"generalfeedback") {
      const MoodleText text = readText(xml);
      explanation = FormatReading::plainText(text.text, text.format, found);
    } else if (name == u"answer") {
      const QString fraction = xml.attribute("fraction");
      const MoodleText text = readText(xml);
      answers.append(FormatReading::plainText(text.text, text.format, found));
      answerFeedback |= text.hasFeedback;
      bool ok = false;
      const double value = fraction.toDouble(&ok);
      right.append(ok && value == 100);
      if (!ok || (value != 100 && value != 0)) partial.append(fraction);
    } else if (name == u"single") {
      const QString value = xml.text().trimmed().toLower();
      single = value != u"false" && value != u"0";
    } else {
      xml.skip();
    }
  }
  found.values = {questionText, {}, {}, {}, explanation};
  if (!single) found.refuse(QStringLiteral("答えを複数選ぶ問題は取り込めません"));
  if (!partial.isEmpty())
    found.refuse(QStringLiteral("部分点の答えがあります (fraction=\"%1\")").arg(partial.first()));
  FormatReading::takeAnswers(found, answers, right);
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
  QString name = question.question.section(u'\n', 0, 0).trimmed();
  if (name.size() > kNameLength) name = name.left(kNameLength - 1) + u'…';
  return name.isEmpty() ? QStringLiteral("問題 %1").arg(number) : name;
}

// The XML is written as text: a question's few fixed elements around its
// escaped values. (QXmlStreamWriter took ten times as long as the CSV
// export for the same book.)
struct Writer::Impl {
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n");
  int count = 0;

  // `value` as element content or attribute value: the markup characters
  // escaped, and a carriage return, which a reader would take for a line
  // break, as its reference.
  void escaped(const QString& value) {
    static const QString kMarkup = QStringLiteral("&<>\"\r");
    if (std::none_of(value.cbegin(), value.cend(), [](QChar c) { return kMarkup.contains(c); })) {
      out += value;
      return;
    }
    for (const QChar c : value) {
      switch (c.unicode()) {
        case u'&':
          out += u"&amp;";
          break;
        case u'<':
          out += u"&lt;";
          break;
        case u'>':
          out += u"&gt;";
          break;
        case u'"':
          out += u"&quot;";
          break;
        case u'\r':
          out += u"&#13;";
          break;
        default:
          out += c;
      }
    }
  }

  // Plain text: what the book holds is shown as it stands, line breaks and
  // runs of spaces included.
  void text(QStringView element, const QString& value, QStringView attributes = u"") {
    out += u'<';
    out += element;
    out += attributes;
    out += u" format=\"plain_text\"><text>";
    escaped(value);
    out += u"</text></";
    out += element;
    out += u'>';
  }
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {}

Writer::~Writer() = default;

void Writer::add(const BookQuestion::Question& question) {
  Impl& w = *impl_;
  ++w.count;
  w.out += u"<question type=\"multichoice\"><name><text>";
  w.escaped(nameOf(question, w.count));
  w.out += u"</text></name>";
  w.text(u"questiontext", question.question);
  w.text(u"generalfeedback", question.explanation);
  // Grade, penalty and numbering are left to the platform's defaults.
  w.out += u"<single>true</single><shuffleanswers>true</shuffleanswers>";
  w.text(u"answer", question.correct, u" fraction=\"100\"");
  w.text(u"answer", question.mistake1, u" fraction=\"0\"");
  w.text(u"answer", question.mistake2, u" fraction=\"0\"");
  // One question a line, so that the file reads well and its lines say where
  // each question is.
  w.out += u"</question>\n";
}

QByteArray Writer::finish() {
  impl_->out += u"</quiz>\n";
  return impl_->out.toUtf8();
}

}  // namespace MoodleXml
