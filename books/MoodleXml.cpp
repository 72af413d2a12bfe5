#include "MoodleXml.h"

#include <QBuffer>
#include <QXmlStreamWriter>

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

struct Writer::Impl {
  QByteArray bytes;
  QBuffer buffer{&bytes};
  QXmlStreamWriter xml{&buffer};
  int count = 0;

  void text(const char* element, const QString& value) {
    xml.writeStartElement(QLatin1String(element));
    // Plain text: what the book holds is shown as it stands, line breaks
    // and runs of spaces included.
    xml.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
    xml.writeTextElement(QStringLiteral("text"), value);
    xml.writeEndElement();
  }

  void answer(const char* fraction, const QString& value) {
    xml.writeStartElement(QStringLiteral("answer"));
    xml.writeAttribute(QStringLiteral("fraction"), QLatin1String(fraction));
    xml.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
    xml.writeTextElement(QStringLiteral("text"), value);
    xml.writeEndElement();
  }
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {
  impl_->buffer.open(QIODevice::WriteOnly);
  impl_->xml.setAutoFormatting(true);
  impl_->xml.writeStartDocument();
  impl_->xml.writeStartElement(QStringLiteral("quiz"));
}

Writer::~Writer() = default;

void Writer::add(const BookQuestion::Question& question) {
  QXmlStreamWriter& xml = impl_->xml;
  ++impl_->count;
  xml.writeStartElement(QStringLiteral("question"));
  xml.writeAttribute(QStringLiteral("type"), QStringLiteral("multichoice"));
  xml.writeStartElement(QStringLiteral("name"));
  xml.writeTextElement(QStringLiteral("text"), nameOf(question, impl_->count));
  xml.writeEndElement();
  impl_->text("questiontext", question.question);
  impl_->text("generalfeedback", question.explanation);
  xml.writeTextElement(QStringLiteral("defaultgrade"), QStringLiteral("1"));
  xml.writeTextElement(QStringLiteral("penalty"), QStringLiteral("0.3333333"));
  xml.writeTextElement(QStringLiteral("hidden"), QStringLiteral("0"));
  xml.writeTextElement(QStringLiteral("single"), QStringLiteral("true"));
  xml.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("true"));
  xml.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("abc"));
  impl_->answer("100", question.correct);
  impl_->answer("0", question.mistake1);
  impl_->answer("0", question.mistake2);
  xml.writeEndElement();
}

QByteArray Writer::finish() {
  impl_->xml.writeEndElement();
  impl_->xml.writeEndDocument();
  impl_->buffer.close();
  return impl_->bytes;
}

}  // namespace MoodleXml
