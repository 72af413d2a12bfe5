/*
 * Reduces HTML to plain text in one pass from left to right and lists which kinds of content were
 * lost on the way. Converter::run() hands each position to tag(), reference() or text(); the first
 * two return where reading goes on. They share a waiting space, the depth of pre elements and the
 * name of the element whose content is being skipped. finish() then tidies the ends of the lines.
 */
#include "HtmlText.h"

#include <QHash>

namespace HtmlText {
namespace {

// The kinds that note() collects; droppedMessage() shows these words to the user as they stand.
const QString kImage = QStringLiteral("画像");
const QString kTable = QStringLiteral("表");
const QString kFormula = QStringLiteral("数式");
const QString kMedia = QStringLiteral("音声・動画");

// The named references platforms write; others are kept as they stand.
const QHash<QString, char16_t>& namedReferences() {
  static const QHash<QString, char16_t> names = {
      {u"amp"_qs, u'&'},    {u"lt"_qs, u'<'},     {u"gt"_qs, u'>'},    {u"quot"_qs, u'"'},
      {u"apos"_qs, u'\''},  {u"nbsp"_qs, u' '},   {u"ensp"_qs, u' '},  {u"emsp"_qs, u' '},
      {u"thinsp"_qs, u' '}, {u"copy"_qs, u'©'},   {u"reg"_qs, u'®'},   {u"hellip"_qs, u'…'},
      {u"mdash"_qs, u'—'},  {u"ndash"_qs, u'–'},  {u"times"_qs, u'×'}, {u"divide"_qs, u'÷'},
      {u"yen"_qs, u'¥'},    {u"laquo"_qs, u'«'},  {u"raquo"_qs, u'»'}, {u"lsquo"_qs, u'‘'},
      {u"rsquo"_qs, u'’'},  {u"ldquo"_qs, u'“'},  {u"rdquo"_qs, u'”'}, {u"middot"_qs, u'·'},
      {u"deg"_qs, u'°'},    {u"plusmn"_qs, u'±'}, {u"sect"_qs, u'§'},  {u"para"_qs, u'¶'},
      {u"larr"_qs, u'←'},   {u"rarr"_qs, u'→'},   {u"uarr"_qs, u'↑'},  {u"darr"_qs, u'↓'},
      {u"minus"_qs, u'−'},  {u"le"_qs, u'≤'},     {u"ge"_qs, u'≥'},    {u"ne"_qs, u'≠'},
      {u"alpha"_qs, u'α'},  {u"beta"_qs, u'β'},   {u"pi"_qs, u'π'},
  };
  return names;
}

bool isHtmlSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Tags whose start and end break the line.
bool isBlock(const QString& name) {
  static const QStringList blocks = {
      u"p"_qs,          u"div"_qs,     u"li"_qs,      u"ul"_qs,         u"ol"_qs,     u"h1"_qs,
      u"h2"_qs,         u"h3"_qs,      u"h4"_qs,      u"h5"_qs,         u"h6"_qs,     u"tr"_qs,
      u"hr"_qs,         u"pre"_qs,     u"table"_qs,   u"blockquote"_qs, u"dl"_qs,     u"dt"_qs,
      u"dd"_qs,         u"section"_qs, u"article"_qs, u"header"_qs,     u"footer"_qs, u"figure"_qs,
      u"figcaption"_qs, u"address"_qs, u"caption"_qs};
  // The comparison is exact, so it relies on tag() having lowered the name and cut its namespace
  // prefix.
  return blocks.contains(name);
}

class Converter {
 public:
  explicit Converter(QStringView html) : html_(html) {}

  Plain run() {
    qsizetype i = 0;
    while (i < html_.size()) {
      const QChar c = html_[i];
      if (c == u'<' && startsTag(i))
        i = tag(i);
      else if (c == u'&')
        i = reference(i);
      else {
        text(c);
        ++i;
      }
    }
    return {finish(), dropped_};
  }

 private:
  bool startsTag(qsizetype i) const {
    // A "<" before a digit, a space or the end of the text is ordinary text, so "3 < 5" survives.
    if (i + 1 >= html_.size()) return false;
    const QChar next = html_[i + 1];
    return next.isLetter() || next == u'/' || next == u'!' || next == u'?';
  }

  void note(const QString& what) {
    if (!dropped_.contains(what)) dropped_.append(what);
  }

  void text(QChar c) {
    if (skipUntil_.size()) return;
    // Outside pre, white space only sets a flag. The space is written when the next visible
    // character arrives, and not at the start of a line, so "a \n b" gives "a b" and a run before
    // a block leaves nothing behind.
    if (pre_ == 0 && isHtmlSpace(c)) {
      pendingSpace_ = true;
      return;
    }
    if (pendingSpace_ && !out_.isEmpty() && !out_.endsWith(u'\n')) out_ += u' ';
    pendingSpace_ = false;
    out_ += c == u'\r' ? QChar(u'\n') : c;
  }

  void lineBreak() {
    if (skipUntil_.size()) return;
    pendingSpace_ = false;
    // Unlike blockBreak() this adds a line feed each time, so two br elements in a row leave an
    // empty line.
    out_ += u'\n';
  }

  // A break before a block, unless the line is empty already.
  void blockBreak() {
    if (skipUntil_.size()) return;
    pendingSpace_ = false;
    if (!out_.isEmpty() && !out_.endsWith(u'\n')) out_ += u'\n';
  }

  // Reads the tag at `i`; returns where the text after it starts.
  qsizetype tag(qsizetype i) {
    if (html_.sliced(i).startsWith(u"<!--")) {
      // A comment may hold ">", so its own end mark is searched for; without one the rest of the
      // text is dropped.
      const qsizetype end = html_.indexOf(u"-->", i + 4);
      return end < 0 ? html_.size() : end + 3;
    }
    const qsizetype end = html_.indexOf(u'>', i);
    if (end < 0) {
      // A "<" without its ">" is text.
      text(html_[i]);
      return i + 1;
    }
    QStringView inside = html_.sliced(i + 1, end - i - 1);
    const bool closing = inside.startsWith(u'/');
    if (closing) inside = inside.sliced(1);
    qsizetype n = 0;
    while (n < inside.size() && (inside[n].isLetterOrNumber() || inside[n] == u':')) ++n;
    QString name = inside.first(n).toString().toLower();
    // A prefixed name such as "m:math" is treated as "math". A doctype gives an empty name, which
    // element() ignores.
    if (const qsizetype colon = name.indexOf(u':'); colon >= 0) name = name.mid(colon + 1);
    element(name, closing);
    return end + 1;
  }

  void element(const QString& name, bool closing) {
    // While content is skipped only the matching end tag counts, so images or tables inside it are
    // not noted.
    if (!skipUntil_.isEmpty()) {
      if (closing && name == skipUntil_) skipUntil_.clear();
      return;
    }
    if (name == u"br") {
      // "</br>" is the end of XHTML's "<br/>", not a second break.
      if (!closing) lineBreak();
    } else if (name == u"img") {
      note(kImage);
    } else if (name == u"math") {
      if (!closing) {
        note(kFormula);
        skipUntil_ = name;
      }
    } else if (name == u"script" || name == u"style" || name == u"head" || name == u"title") {
      if (!closing) skipUntil_ = name;
    } else if (name == u"audio" || name == u"video" || name == u"object" || name == u"embed" ||
               name == u"iframe") {
      note(kMedia);
      // embed has no end tag, so waiting for one would lose the rest of the text.
      if (!closing && name != u"embed") skipUntil_ = name;
    } else if (name == u"td" || name == u"th") {
      // Cells of a row side by side.
      if (closing) pendingSpace_ = true;
    } else if (isBlock(name)) {
      if (name == u"table") note(kTable);
      // Held at zero or above: a stray end tag would otherwise give -1, which text() would take
      // for being inside pre.
      if (name == u"pre") pre_ = std::max(0, pre_ + (closing ? -1 : 1));
      blockBreak();
    }
  }

  qsizetype reference(qsizetype i) {
    const qsizetype end = html_.indexOf(u';', i);
    // Without a ";" the index is -1 and fails the first test, as does an empty "&;". The second
    // limits the name to 11 characters, so a bare "&" in a sentence is not paired with a distant
    // ";".
    if (end > i + 1 && end - i <= 12) {
      const QStringView name = html_.sliced(i + 1, end - i - 1);
      std::optional<char32_t> value;
      if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                              ? name.sliced(2).toUInt(&ok, 16)
                              : name.sliced(1).toUInt(&ok, 10);
        // Zero, surrogates and values past the last code point are no characters; such a reference
        // stays in the text as typed. "&#x3042;" is read in base 16 from "3042" and gives "あ".
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) value = code;
      } else if (const auto found = namedReferences().constFind(name.toString());
                 found != namedReferences().cend()) {
        value = *found;
      }
      if (value) {
        for (const QChar c : QString::fromUcs4(&*value, 1))
          // A space written as a reference is kept as a space.
          if (c == u' ' && skipUntil_.isEmpty()) {
            if (pendingSpace_ && !out_.isEmpty() && !out_.endsWith(u'\n')) out_ += u' ';
            pendingSpace_ = false;
            out_ += c;
          } else {
            text(c);
          }
        return end + 1;
      }
    }
    text(html_[i]);
    return i + 1;
  }

  // The text with no spaces at the ends of lines and no empty lines at its
  // ends.
  QString finish() {
    QStringList lines = out_.split(u'\n');
    for (QString& line : lines) {
      while (line.endsWith(u' ')) line.chop(1);
    }
    // trimmed() also takes white space off the start of the first line; empty lines inside the
    // text stay.
    return lines.join(u'\n').trimmed();
  }

  QStringView html_;
  QString out_;
  QStringList dropped_;
  QString skipUntil_;  // the element whose content is dropped, until its end
  bool pendingSpace_ = false;
  int pre_ = 0;
};

}  // namespace

Plain toPlain(QStringView html) { return Converter(html).run(); }

QString droppedMessage(const QStringList& dropped) {
  return QStringLiteral("%1を取り除きました (問題集には入りません)")
      .arg(dropped.join(QStringLiteral("と")));
}

}  // namespace HtmlText
