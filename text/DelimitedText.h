#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

// Comma- and tab-separated text as RFC 4180 describes it and spreadsheet
// programs write it: a field may be quoted with '"', and a quoted field may
// hold the separator, line breaks and doubled quotes ("" for ").
namespace DelimitedText {

struct Record {
  int line = 0;  // the line of the text where the record starts, from 1
  // The fields, at most Reader::kMaxFields of them, each at most
  // Reader::kMaxFieldLength UTF-16 units long.
  QStringList fields;
  bool unterminatedQuote = false;  // a quoted field ran to the end of the text
  int firstCutField = 0;           // the first field (from 1) that was longer and was cut; 0: none
  // The first field (from 1) past kMaxFields that was not empty; 0: none.
  int firstDroppedField = 0;
};

// Reads records from text handed in piece by piece, holding only the record
// being read: a file of any size is read in bounded memory. A field longer
// than kMaxFieldLength keeps its beginning and is marked, and fields past
// kMaxFields are dropped and marked when not empty, so that neither one huge
// field nor a line of millions of separators is ever held.
class Reader {
 public:
  static constexpr qsizetype kMaxFieldLength = 4096;
  static constexpr int kMaxFields = 32;
  using Take = std::function<void(Record&&)>;

  Reader(QChar separator, Take take);
  // The next piece of the text; each record it completes goes to `take`.
  void feed(QStringView text);
  // The end of the text: the last record, if one was begun.
  void finish();

 private:
  enum class State { BetweenRecords, FieldStart, Unquoted, Quoted, QuoteInQuoted };
  void plain(QChar c);
  void append(QChar c);
  void append(QStringView run);
  void endField();
  void endRecord();
  void lineBreak(QChar c);

  QChar separator_;
  Take take_;
  State state_ = State::BetweenRecords;
  int line_ = 1;
  bool skipLf_ = false;  // a CR was just read: an LF after it is the same line break
  Record record_;
  QString field_;
  int fieldCount_ = 0;
};

// The separator of `text`, judged by its first line outside quotes: a tab
// when there are at least three tabs (a question row has four or five
// fields), otherwise whichever of tab and comma occurs more often, a comma
// on a tie.
QChar detectSeparator(const QString& text);

// The records of `text`. Line breaks are LF, CRLF or CR; a line that is
// completely empty is no record. Outside quotes a field is taken as it
// stands, spaces included; a quote inside an unquoted field, or text after a
// closing quote, is kept as it stands, as spreadsheet programs read it.
QList<Record> parse(const QString& text, QChar separator);

// One line of fields, each quoted only when it holds the separator, a quote
// or a line break, or starts with "'", ended by CRLF.
QString formatRecord(const QStringList& fields, QChar separator);
// The same record appended to `out`.
void appendRecord(QString& out, const QStringList& fields, QChar separator);

}  // namespace DelimitedText
