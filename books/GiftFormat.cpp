/*
 * Cuts GIFT text into questions and hands each to the visitor, and writes a question back in the
 * same notation. read() gathers lines into blocks; readQuestion() first hides the escapes of a
 * block, then finds title, marker, answers and general feedback by plain searches, and textOf()
 * restores the escapes in each finished value. A question that cannot be taken is still handed on,
 * with the problem noted in it. escaped() is the counterpart of hideEscapes(), and both rely on
 * the same list of special characters.
 */
#include "GiftFormat.h"

#include <QRegularExpression>

#include "MoodleXml.h"

namespace GiftFormat {
namespace {

using FormatReading::Found;

// An escaped special character stands for itself while the structure is
// read: it is held as one of these noncharacters, which no text has.
constexpr char16_t kEscapedBase = 0xFDD0;
// The position in this string is the offset from kEscapedBase, so "\=" is held as U+FDD1. Hiding,
// restoring and escaping all read this one list.
const QString kSpecials = QStringLiteral("~=#{}:\\");

QString hideEscapes(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      const QChar next = text[i + 1];
      const qsizetype special = kSpecials.indexOf(next);
      if (special >= 0) {
        out += QChar(char16_t(kEscapedBase + special));
        ++i;
        continue;
      }
      // Becomes a real line break only here, after read() has split the lines, so it cannot end
      // the question.
      if (next == u'n') {
        out += u'\n';
        ++i;
        continue;
      }
    }
    // A backslash before any other character stays as text, and so does one at the very end.
    out += c;
  }
  return out;
}

QString restoreEscapes(QString text) {
  for (QChar& c : text)
    if (c.unicode() >= kEscapedBase && c.unicode() < kEscapedBase + kSpecials.size())
      c = kSpecials[c.unicode() - kEscapedBase];
  return text;
}

// The text of a part of a question, its marker applied.
QString textOf(const QString& hidden, const QString& format, Found& found) {
  // The escapes have to be back before the conversion: in HTML, "&\#39;" is a character reference
  // only once its "#" is restored.
  return FormatReading::plainText(restoreEscapes(hidden.trimmed()), format, found).trimmed();
}

struct Answer {
  bool right = false;
  QString weight;  // "50" of "~%50%", empty when none
  QString text;
  bool feedback = false;
};

// The answers of a block "=a ~b ~c", escapes hidden.
QList<Answer> answersOf(const QString& block) {
  QList<Answer> answers;
  for (qsizetype i = 0; i < block.size(); ++i) {
    const QChar c = block[i];
    // An escaped marker is a noncharacter by now, so only a real "=" or "~" starts an answer.
    // Anything before the first one is dropped.
    if (c == u'=' || c == u'~') {
      answers.append({c == u'=', {}, {}, false});
    } else if (!answers.isEmpty()) {
      answers.last().text += c;
    }
  }
  static const QRegularExpression weight(QStringLiteral("^\\s*%(-?[0-9.]*)%"));
  for (Answer& answer : answers) {
    if (const auto match = weight.match(answer.text); match.hasMatch()) {
      answer.weight = match.captured(1);
      answer.text = answer.text.mid(match.capturedLength());
    }
    // The weight is already cut off, so "%50%Rome#Near" ends as weight "50" and text "Rome", with
    // the feedback noted as present but not kept.
    if (const qsizetype hash = answer.text.indexOf(u'#'); hash >= 0) {
      answer.feedback = !answer.text.mid(hash + 1).trimmed().isEmpty();
      answer.text.truncate(hash);
    }
  }
  return answers;
}

void readQuestion(const QString& source, Found& found) {
  QString hidden = hideEscapes(source);
  static const QRegularExpression title(QStringLiteral("^\\s*::(.*?)::"),
                                        QRegularExpression::DotMatchesEverythingOption);
  if (const auto match = title.match(hidden); match.hasMatch())
    hidden = hidden.mid(match.capturedLength());
  // Without a marker this stays empty, and plainText() then treats the text as HTML unless it
  // shows as written.
  QString format;
  static const QRegularExpression marker(QStringLiteral("^\\s*\\[(html|plain|moodle|markdown)\\]"));
  if (const auto match = marker.match(hidden); match.hasMatch()) {
    format = match.captured(1);
    hidden = hidden.mid(match.capturedLength());
  }
  const qsizetype open = hidden.indexOf(u'{');
  const qsizetype close = open < 0 ? -1 : hidden.indexOf(u'}', open);
  found.values.resize(5);
  if (open < 0 || close < 0) {
    found.values[0] = textOf(hidden, format, found);
    // Drops warnings about lost HTML, so that the refusal is the one issue reported.
    found.issues.clear();
    found.refuse(open < 0 ? FormatReading::otherTypeMessage(QStringLiteral("答えのない説明文"))
                          : QStringLiteral("答えの「{」に対応する「}」がありません"));
    return;
  }
  // Text after the answers makes a "missing word" question: the answers
  // fill the gap.
  const QString before = textOf(hidden.left(open), format, found);
  const QString after = textOf(hidden.mid(close + 1), format, found);
  // "The {=sun ~moon ~sea} rises" becomes "The ＿＿＿ rises".
  found.values[0] = after.isEmpty() ? before : before + QStringLiteral(" ＿＿＿ ") + after;

  QString block = hidden.mid(open + 1, close - open - 1);
  // Has to be cut off before the answers are parsed, or its first "#" would count as feedback of
  // the last answer and the explanation would be lost.
  if (const qsizetype general = block.indexOf(u"####"); general >= 0) {
    found.values[4] = textOf(block.mid(general + 4), format, found);
    block.truncate(general);
  }
  const QString trimmed = block.trimmed();
  static const QRegularExpression trueFalse(
      QStringLiteral("^(T|F|TRUE|FALSE)\\s*(#.*)?$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  QString other;
  if (trimmed.isEmpty())
    other = QStringLiteral("記述式 (作文)");
  else if (trimmed.startsWith(u'#'))
    other = QStringLiteral("数値");
  else if (trueFalse.match(trimmed).hasMatch())
    other = QStringLiteral("正誤 (○×)");
  else if (trimmed.contains(u"->"))
    other = QStringLiteral("組み合わせ");
  const QList<Answer> answers = answersOf(block);
  // A block of "=" answers alone, such as "{=a =b}", offers nothing wrong to choose, and one
  // without markers gives an empty list; both count as short answer.
  if (other.isEmpty() && std::none_of(answers.cbegin(), answers.cend(),
                                      [](const Answer& answer) { return !answer.right; }))
    other = QStringLiteral("短答");
  if (!other.isEmpty()) {
    found.issues.clear();
    found.refuse(FormatReading::otherTypeMessage(other + QStringLiteral("の問題")));
    return;
  }

  QStringList texts;
  QList<bool> right;
  QString partial;
  bool feedback = false;
  for (const Answer& answer : answers) {
    texts.append(textOf(answer.text, format, found));
    bool ok = false;
    const double weight = answer.weight.toDouble(&ok);
    // Without a weight, "=" is worth full marks and "~" nothing. "~%100%" counts as right and
    // "~%0%" as wrong; "~%50%" is neither, so partial becomes "50" and the question is refused
    // below. A weight that is not a number counts as partial too.
    const bool full = answer.weight.isEmpty() || (ok && weight == 100);
    const bool none = answer.weight.isEmpty() || (ok && weight == 0);
    right.append(answer.right || (ok && weight == 100));
    if (!(answer.right ? full : (none || (ok && weight == 100))) && partial.isEmpty())
      partial = answer.weight;
    feedback |= answer.feedback;
  }
  if (!partial.isEmpty())
    found.refuse(QStringLiteral("部分点の答えがあります (%%1%)").arg(partial));
  // The texts are plain already, so no formats are passed and makePlain() leaves the question
  // alone.
  FormatReading::takeAnswers(found, texts, right);
  if (feedback) found.warn(QStringLiteral("答えごとのフィードバックは取り込みません"));
}

}  // namespace

void read(const QString& text, FormatReading::Reading& reading) {
  // "\r\n" is tried first, so that it counts as one line end and blockLine stays right.
  const QStringList lines = text.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
  int categories = 0;
  QString block;
  int blockLine = 0;
  const auto finishBlock = [&] {
    if (block.trimmed().isEmpty()) {
      block.clear();
      return;
    }
    reading.checkCancelled();
    Found found;
    found.line = blockLine;
    readQuestion(block, found);
    reading.visit(std::move(found));
    block.clear();
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const QString trimmed = line.trimmed();
    // Skipped before the test for an empty line, so a comment inside a question does not end it.
    if (trimmed.startsWith(u"//")) continue;
    if (trimmed.isEmpty()) {
      finishBlock();
      continue;
    }
    // Inside a block such a line is taken as question text.
    if (block.isEmpty() && trimmed.startsWith(u"$CATEGORY:")) {
      ++categories;
      continue;
    }
    if (block.isEmpty())
      blockLine = static_cast<int>(i + 1);
    else
      block += u'\n';
    block += line;
  }
  // The last question need not have an empty line after it.
  finishBlock();
  if (categories > 0)
    reading.notes.append(QStringLiteral("カテゴリ %1 件を読み飛ばしました").arg(categories));
}

QString escaped(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    if (kSpecials.contains(c)) out += u'\\';
    // Written as two characters, because a real empty line inside a value would make read() end
    // the question there.
    if (c == u'\n') {
      out += QStringLiteral("\\n");
      continue;
    }
    if (c == u'\r') continue;
    out += c;
  }
  return out;
}

// The "[plain]" marker makes plainText() return the text unconverted when it is read back. The
// caller has to put an empty line between two questions, or read() takes them as one block.
QString question(const BookQuestion::Question& q, int number) {
  // arg() with several values fills all places in one pass, so a "%2" inside the title is not
  // replaced in turn.
  QString out = QStringLiteral("::%1::[plain]%2{\n")
                    .arg(escaped(MoodleXml::nameOf(q, number)), escaped(q.question));
  out += QStringLiteral("\t=%1\n\t~%2\n\t~%3\n")
             .arg(escaped(q.correct), escaped(q.mistake1), escaped(q.mistake2));
  if (!q.explanation.isEmpty()) out += QStringLiteral("\t####%1\n").arg(escaped(q.explanation));
  out += QStringLiteral("}\n");
  return out;
}

}  // namespace GiftFormat
