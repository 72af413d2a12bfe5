#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Comma- and tab-separated text as RFC 4180 describes it and spreadsheet
// programs write it: a field may be quoted with '"', and a quoted field may
// hold the separator, line breaks and doubled quotes ("" for ").
namespace DelimitedText {

struct Record {
  int line = 0;  // the line of the text where the record starts, from 1
  QStringList fields;
  bool unterminatedQuote = false;  // a quoted field ran to the end of the text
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
// or a line break, ended by CRLF.
QString formatRecord(const QStringList& fields, QChar separator);
// The same record appended to `out`.
void appendRecord(QString& out, const QStringList& fields, QChar separator);

}  // namespace DelimitedText
