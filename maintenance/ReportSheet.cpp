/*
 * Copies what a table view holds into lists that no longer depend on the view. fromView first
 * makes the model fetch its remaining rows, then goes through the columns for headers and
 * alignments, and last through the rows, taking the display role for the shown lists and the edit
 * role for the file lists. fileRecords later puts the file header in front of the file rows.
 */
#include "ReportSheet.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QTableView>

#include "CsvFile.h"
#include "ReportFormat.h"

QList<QStringList> ReportSheet::fileRecords() const {
  QList<QStringList> records{fileHeaders};
  records.append(fileRows);
  return records;
}

// Text passes through CsvFile::neutralised; numbers and times do not. An invalid time gives an
// empty text.
QString ReportSheet::fileText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QDateTime:
      return ReportFormat::fileTime(value.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float:
      return ReportFormat::fileNumber(value.toDouble());
    case QMetaType::QString:
      return CsvFile::neutralised(value.toString());
    default:
      return value.toString();
  }
}

ReportSheet ReportSheet::fromView(QTableView* view, const QString& title, const QString& subject,
                                  const QStringList& notes, const FileFormat& fileFormat) {
  ReportSheet sheet;
  sheet.title = title;
  sheet.subject = subject;
  sheet.notes = notes;
  QAbstractItemModel* model = view->model();
  if (!model) return sheet;
  while (model->canFetchMore({})) model->fetchMore({});

  const int columns = model->columnCount();
  // The model's numbers of the visible columns. With four columns and the first hidden it is {1,
  // 2, 3}: a shown row gets three cells, a file row four.
  QList<int> shown;
  for (int c = 0; c < columns; ++c) {
    const QString header = model->headerData(c, Qt::Horizontal).toString();
    sheet.fileHeaders << CsvFile::neutralised(header);
    if (view->isColumnHidden(c)) continue;
    shown << c;
    sheet.shownHeaders << header;
    // The first row's alignment stands for the whole column; a model without rows gives left.
    const QVariant alignment =
        model->rowCount() > 0 ? model->data(model->index(0, c), Qt::TextAlignmentRole) : QVariant();
    sheet.shownAlignments << (alignment.isValid() ? alignment.value<Qt::Alignment>()
                                                  : Qt::Alignment(Qt::AlignLeft));
  }
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList shownRow;
    for (int c : shown) shownRow << model->data(model->index(r, c), Qt::DisplayRole).toString();
    sheet.shownRows << shownRow;
    QStringList fileRow;
    for (int c = 0; c < columns; ++c) {
      const QVariant value = model->data(model->index(r, c), Qt::EditRole);
      // Text from fileFormat is taken as it is, bypassing fileText and its neutralising.
      const std::optional<QString> own = fileFormat ? fileFormat(c, value) : std::nullopt;
      fileRow << (own ? *own : fileText(value));
    }
    sheet.fileRows << fileRow;
  }
  return sheet;
}
