#include "DelimitedText.h"

#include <algorithm>

namespace DelimitedText {
namespace {

constexpr QChar kQuote = u'"';

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

}  // namespace

QChar detectSeparator(const QString& text) {
  // Separators are counted on the first line outside quotes; a question row
  // has at least three of them.
  constexpr int kRowSeparators = 3;
  int tabs = 0;
  int commas = 0;
  bool quoted = false;
  for (const QChar c : text) {
    if (c == kQuote)
      quoted = !quoted;
    else if (!quoted && isLineBreak(c))
      break;
    else if (!quoted && c == u'\t')
      ++tabs;
    else if (!quoted && c == u',')
      ++commas;
  }
  if (tabs >= kRowSeparators) return u'\t';
  return tabs > commas ? QChar(u'\t') : QChar(u',');
}

QList<Record> parse(const QString& text, QChar separator) {
  QList<Record> records;
  const qsizetype n = text.size();
  const QChar* s = text.constData();
  qsizetype i = 0;
  int line = 1;
  // Consumes one line break at `i` (CRLF counts once) and counts it.
  const auto takeLineBreak = [&] {
    if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
    ++i;
    ++line;
  };

  while (i < n) {
    if (isLineBreak(s[i])) {  // an empty line is no record
      takeLineBreak();
      continue;
    }
    Record record;
    record.line = line;
    QString field;
    bool endOfRecord = false;
    while (!endOfRecord) {
      if (i < n && s[i] == kQuote) {
        // A quoted field: up to the lone quote that closes it.
        ++i;
        bool closed = false;
        while (i < n) {
          const qsizetype run = i;
          while (i < n && s[i] != kQuote && !isLineBreak(s[i])) ++i;
          field += QStringView(text).mid(run, i - run);
          if (i == n) break;
          if (s[i] == kQuote) {
            if (i + 1 < n && s[i + 1] == kQuote) {
              field += kQuote;
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          if (isLineBreak(s[i])) {
            const qsizetype start = i;
            takeLineBreak();
            field += QStringView(text).mid(start, i - start);
          }
        }
        if (!closed) record.unterminatedQuote = true;
      }
      // The unquoted part (or what follows a closing quote) up to the
      // separator or the end of the line.
      const qsizetype start = i;
      while (i < n && s[i] != separator && !isLineBreak(s[i])) ++i;
      field += QStringView(text).mid(start, i - start);
      record.fields.append(field);
      field.clear();
      if (i < n && s[i] == separator) {
        ++i;
        continue;
      }
      if (i < n) takeLineBreak();
      endOfRecord = true;
    }
    records.append(std::move(record));
  }
  return records;
}

QString formatRecord(const QStringList& fields, QChar separator) {
  QString out;
  appendRecord(out, fields, separator);
  return out;
}

void appendRecord(QString& out, const QStringList& fields, QChar separator) {
  for (qsizetype f = 0; f < fields.size(); ++f) {
    if (f > 0) out += separator;
    const QString& field = fields[f];
    const bool needsQuotes = std::any_of(field.cbegin(), field.cend(), [&](QChar c) {
      return c == separator || c == kQuote || isLineBreak(c);
    });
    if (!needsQuotes) {
      out += field;
      continue;
    }
    out += kQuote;
    for (const QChar c : field) {
      if (c == kQuote) out += kQuote;
      out += c;
    }
    out += kQuote;
  }
  out += QStringLiteral("\r\n");
}

}  // namespace DelimitedText
