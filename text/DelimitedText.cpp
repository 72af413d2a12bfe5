#include "DelimitedText.h"

#include <algorithm>
#include <utility>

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

Reader::Reader(QChar separator, Take take) : separator_(separator), take_(std::move(take)) {}

void Reader::append(QChar c) { append(QStringView(&c, 1)); }

void Reader::append(QStringView run) {
  const qsizetype room = kMaxFieldLength - field_.size();
  if (run.size() <= room) {
    field_ += run;
    return;
  }
  field_ += run.first(room);
  if (record_.firstCutField == 0) record_.firstCutField = fieldCount_ + 1;
}

void Reader::endField() {
  ++fieldCount_;
  if (record_.fields.size() < kMaxFields)
    record_.fields.append(field_);
  else if (!field_.isEmpty() && record_.firstDroppedField == 0)
    record_.firstDroppedField = fieldCount_;
  field_.clear();
}

void Reader::endRecord() {
  const qsizetype fields = record_.fields.size();
  take_(std::exchange(record_, Record{}));
  // Records of a file mostly have as many fields as the one before: room for
  // them at once instead of growing the list field by field.
  record_.fields.reserve(std::max<qsizetype>(fields, 1));
  fieldCount_ = 0;
}

void Reader::lineBreak(QChar c) {
  ++line_;
  skipLf_ = c == u'\r';
}

void Reader::plain(QChar c) {
  // A plain field, or what follows a closing quote, is taken as it stands up
  // to the separator or the end of the line.
  if (c == separator_) {
    endField();
    state_ = State::FieldStart;
  } else if (isLineBreak(c)) {
    endField();
    endRecord();
    lineBreak(c);
    state_ = State::BetweenRecords;
  } else {
    append(c);
    state_ = State::Unquoted;
  }
}

void Reader::feed(QStringView text) {
  // Most characters are plain text inside a field: a run of them up to the
  // next character that matters in the field's state is taken at once.
  const auto runEnd = [&](qsizetype from, bool quoted) {
    qsizetype end = from;
    while (end < text.size()) {
      const QChar c = text[end];
      if (c == kQuote ? quoted : c == separator_ && !quoted) break;
      if (isLineBreak(c)) break;
      ++end;
    }
    return end;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (skipLf_) {
      skipLf_ = false;
      if (c == u'\n') {  // the LF of a CRLF: one line break, kept inside quotes
        if (state_ == State::Quoted) append(c);
        continue;
      }
    }
    switch (state_) {
      case State::BetweenRecords:
        if (isLineBreak(c)) {  // an empty line is no record
          lineBreak(c);
          continue;
        }
        record_.line = line_;
        [[fallthrough]];
      case State::FieldStart:
        if (c == kQuote) {
          state_ = State::Quoted;
          continue;
        }
        [[fallthrough]];
      case State::Unquoted:
        if (c == separator_ || isLineBreak(c)) {
          plain(c);
          continue;
        }
        {
          const qsizetype end = runEnd(i, false);
          append(text.sliced(i, end - i));
          state_ = State::Unquoted;
          i = end - 1;
        }
        continue;
      case State::Quoted:
        if (c == kQuote) {
          state_ = State::QuoteInQuoted;
          continue;
        }
        if (isLineBreak(c)) {
          append(c);
          lineBreak(c);
          continue;
        }
        {
          const qsizetype end = runEnd(i, true);
          append(text.sliced(i, end - i));
          i = end - 1;
        }
        continue;
      case State::QuoteInQuoted:
        if (c == kQuote) {  // a doubled quote is one quote of the text
          append(c);
          state_ = State::Quoted;
          continue;
        }
        // The quote closed the field: what follows is taken as it stands.
        plain(c);
        continue;
    }
  }
}

void Reader::finish() {
  if (state_ == State::BetweenRecords) return;
  if (state_ == State::Quoted) record_.unterminatedQuote = true;
  endField();
  endRecord();
  state_ = State::BetweenRecords;
}

QList<Record> parse(const QString& text, QChar separator) {
  QList<Record> records;
  Reader reader(separator, [&](Record&& record) { records.append(std::move(record)); });
  reader.feed(text);
  reader.finish();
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
    // A leading "'" marks a text a spreadsheet must not take for a formula
    // (CsvFile::neutralised); it is quoted as such fields are expected.
    const bool needsQuotes =
        field.startsWith(u'\'') || std::any_of(field.cbegin(), field.cend(), [&](QChar c) {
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
