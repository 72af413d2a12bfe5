#include "FormatReading.h"

#include "HtmlText.h"
#include "Progress.h"
#include "StoreError.h"

namespace FormatReading {

void Found::refuse(const QString& message) {
  issues.append({line, 0, QuestionImport::Level::Problem, message, place});
}

void Found::warn(const QString& message) {
  issues.append({line, 0, QuestionImport::Level::Warning, message, place});
}

void Reading::checkCancelled() const {
  if (progress && progress->cancelled())
    throwStoreError(name, StoreAction::Load, StoreCause::Cancelled);
}

namespace {

bool is(const QString& format, QStringView name) {
  return QStringView(format).compare(name, Qt::CaseInsensitive) == 0;
}

// True when HTML `text` shows exactly as it is written: no tag, no
// character reference, no line break or tab, no run of spaces and no space
// at either end, which a browser would fold or drop. Most platform text is
// like that, and is then taken without converting it.
bool showsAsWritten(QStringView text) {
  if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) return false;
  char16_t previous = 0;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'<':
      case u'&':
      case u'\t':
      case u'\n':
      case u'\r':
      case u'\f':
        return false;
      case u' ':
        if (previous == u' ') return false;
        break;
      default:
        break;
    }
    previous = c.unicode();
  }
  return true;
}

}  // namespace

QString plainText(const QString& text, const QString& format, Found& found) {
  if (is(format, u"plain_text") || is(format, u"plain") || is(format, u"markdown") ||
      is(format, u"moodle") || showsAsWritten(text))
    return text;
  // Moodle's automatic format is text whose line breaks count.
  const QString html = is(format, u"moodle_auto_format")
                           ? QString(text).replace(QChar(u'\n'), QStringLiteral("<br>"))
                           : text;
  const HtmlText::Plain plain = HtmlText::toPlain(html);
  if (!plain.dropped.isEmpty()) found.warn(HtmlText::droppedMessage(plain.dropped));
  return plain.text;
}

void makePlain(Found& found) {
  if (found.formats.isEmpty()) return;
  const QList<QuestionImport::Issue> own = std::exchange(found.issues, {});
  for (qsizetype i = 0; i < found.values.size() && i < found.formats.size(); ++i)
    found.values[i] = plainText(found.values[i], found.formats[i], found);
  found.formats.clear();
  found.issues += own;
}

void takeAnswers(Found& found, const QStringList& answers, const QList<bool>& right,
                 const QStringList& formats) {
  // The right ones first, then the wrong ones, each in file order.
  QList<qsizetype> order;
  for (const bool wanted : {true, false})
    for (qsizetype i = 0; i < answers.size(); ++i)
      if (right[i] == wanted) order.append(i);
  const qsizetype rights = std::count(right.cbegin(), right.cend(), true);
  found.values.resize(5);
  if (!formats.isEmpty()) found.formats.resize(5);
  for (qsizetype i = 0; i < 3 && i < order.size(); ++i) {
    found.values[1 + i] = answers[order[i]];
    if (!formats.isEmpty()) found.formats[1 + i] = formats[order[i]];
  }
  if (answers.size() != 3)
    found.refuse(
        QStringLiteral("答えが %1 個あります (三択の問題は答えが 3 個です)").arg(answers.size()));
  else if (rights != 1)
    found.refuse(QStringLiteral("正解が %1 個あります (正解は 1 個だけです)").arg(rights));
}

QString otherTypeMessage(const QString& type) {
  return QStringLiteral("%1は取り込めません (取り込めるのは答えを 1 つ選ぶ三択の問題です)")
      .arg(type);
}

}  // namespace FormatReading
