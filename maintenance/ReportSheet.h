#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <optional>

class QTableView;

// A report as it leaves its window: the caption, what it is about (a book or
// a learner), lines shown above the table, and the table twice: as the window
// shows it (printed) and as plain values (written to CSV, with ISO 8601 times
// and decimal points, and columns the window hides).
struct ReportSheet {
  QString title;    // the window's caption
  QString subject;  // "問題集: 歴史", "ユーザー: 佐藤"
  QStringList notes;
  QImage figure;  // a chart the window shows above its table; printed, not written to CSV

  QStringList shownHeaders;
  QList<Qt::Alignment> shownAlignments;
  QList<QStringList> shownRows;

  QStringList fileHeaders;
  QList<QStringList> fileRows;

  // The header and the rows for a CSV file.
  QList<QStringList> fileRecords() const;

  // Every row of `view`'s model, read to its end (a paged model fetches the
  // rest): its shown columns as displayed, and every column as a plain value
  // (the model's edit role) for the file.
  // `fileFormat`, when set, turns the value of a column into file text and
  // returns nothing for columns it leaves to fileText.
  using FileFormat = std::function<std::optional<QString>(int column, const QVariant& value)>;
  static ReportSheet fromView(QTableView* view, const QString& title, const QString& subject,
                              const QStringList& notes = {}, const FileFormat& fileFormat = {});

  // A value as a file holds it: ISO 8601 times, numbers with a decimal point.
  static QString fileText(const QVariant& value);
};
