/*
 * Draws a report page by page. fillDocument puts the notes, the figure and the table into one
 * QTextDocument, which Qt splits into pages as high as the space between header and footer; print
 * then draws the matching slice of it on each sheet of paper and adds the caption lines and the
 * page number itself. Measures are in printer pixels, so the document needs the printer as its
 * paint device before its pages are counted.
 */
#include "ReportPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include "Look.h"
#include "ReportFormat.h"
#include "StoreError.h"

namespace ReportPrint {
namespace {

constexpr int kBodyPoints = 9;
constexpr int kTitlePoints = 12;

// Look::font supplies the face and the weight; the size it sets is replaced by `points`.
QFont printFont(int points, bool bold = false) {
  QFont font = Look::font(12, bold);
  font.setPointSize(points);
  return font;
}

// The notes and the table, laid out for the printer's resolution.
void fillDocument(QTextDocument& doc, const ReportSheet& sheet, qreal width) {
  QTextCursor cursor(&doc);
  QTextCharFormat plain;
  plain.setFont(printFont(kBodyPoints));
  QTextCharFormat bold = plain;
  bold.setFontWeight(QFont::Bold);
  for (const QString& note : sheet.notes) {
    cursor.insertText(note, plain);
    cursor.insertBlock();
  }
  if (!sheet.figure.isNull()) {
    const QUrl name(QStringLiteral("korubera-figure"));
    doc.addResource(QTextDocument::ImageResource, name, sheet.figure);
    QTextImageFormat image;
    image.setName(name.toString());
    image.setWidth(width);
    // Keeps the figure's proportions at the full text width: 800 by 400 pixels on a width of 4800
    // become 4800 by 2400.
    image.setHeight(width * sheet.figure.height() / std::max(1, sheet.figure.width()));
    cursor.insertImage(image);
    cursor.insertBlock();
  }
  // A sheet made from a view without a model has no headers and is printed without a table.
  if (sheet.shownHeaders.isEmpty()) return;

  QTextTableFormat tableFormat;
  tableFormat.setHeaderRowCount(1);  // repeated on every page
  tableFormat.setCellPadding(2);
  tableFormat.setCellSpacing(0);
  tableFormat.setBorder(0.5);
  tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  tableFormat.setBorderCollapse(true);
  tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  const int columns = int(sheet.shownHeaders.size());
  QTextTable* table = cursor.insertTable(int(sheet.shownRows.size()) + 1, columns, tableFormat);
  auto put = [&](int row, int column, const QString& text, const QTextCharFormat& format) {
    QTextTableCell cell = table->cellAt(row, column);
    QTextCursor at = cell.firstCursorPosition();
    QTextBlockFormat block;
    // A model's alignment may hold a vertical part, but a text block takes the horizontal one, so
    // AlignRight | AlignVCenter becomes AlignRight. Columns without an entry are set left.
    block.setAlignment(sheet.shownAlignments.value(column, Qt::AlignLeft) &
                       Qt::AlignHorizontal_Mask);
    at.setBlockFormat(block);
    at.insertText(text, format);
  };
  for (int c = 0; c < columns; ++c) put(0, c, sheet.shownHeaders[c], bold);
  for (int r = 0; r < sheet.shownRows.size(); ++r)
    for (int c = 0; c < columns; ++c) put(r + 1, c, sheet.shownRows[r].value(c), plain);
}

}  // namespace

void print(const ReportSheet& sheet, QPrinter& printer, const QDateTime& printedAt) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    const QString target =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    throwStoreError(target, StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("印刷を始められません"));
  }

  // The painter's origin is the corner of the printable area, so the page starts at 0, 0 and only
  // the size comes from the paint rectangle.
  const QRectF page(QPointF(0, 0),
                    printer.pageLayout().paintRectPixels(printer.resolution()).size());
  const QFont titleFont = printFont(kTitlePoints, true);
  const QFont smallFont = printFont(kBodyPoints);
  const qreal titleHeight = QFontMetricsF(titleFont, &printer).height();
  const qreal lineHeight = QFontMetricsF(smallFont, &printer).height();
  // Below the title come one line for the subject and the print time and one left blank above the
  // body.
  const qreal headerHeight = titleHeight + lineHeight * 2;
  const qreal footerHeight = lineHeight * 2;

  // Filled first and laid out once: laying out while filling would lay out
  // the growing table again for every cell.
  QTextDocument doc;
  doc.setUndoRedoEnabled(false);
  doc.setDefaultFont(smallFont);
  doc.setDocumentMargin(0);
  fillDocument(doc, sheet, page.width());
  // Makes point sizes count in the printer's resolution: 9 points are 150 pixels at 1200 dpi but
  // 12 at 96 dpi. Laid out for a screen, the text would come out tiny and the page count wrong.
  doc.documentLayout()->setPaintDevice(&printer);
  const QSizeF bodySize(page.width(), page.height() - headerHeight - footerHeight);
  doc.setPageSize(bodySize);

  const int pages = std::max(1, doc.pageCount());
  const QString printedText = QStringLiteral("印刷 ") + ReportFormat::resultTime(printedAt);
  for (int p = 0; p < pages; ++p) {
    // begin() has already opened the first page.
    if (p > 0) printer.newPage();
    painter.setFont(titleFont);
    painter.drawText(QRectF(0, 0, page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     sheet.title);
    painter.setFont(smallFont);
    const QRectF second(0, titleHeight, page.width(), lineHeight);
    painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, sheet.subject);
    painter.drawText(second, Qt::AlignRight | Qt::AlignVCenter, printedText);

    painter.save();
    // Moves slice p to just below the header. With a header of 500 and a body of 6000, the second
    // page (p = 1) shifts by -5500, so document position 6000 lands at 500. The clip is set after
    // the shift, hence in document coordinates, and keeps the neighbouring slices out of header
    // and footer.
    painter.translate(0, headerHeight - p * bodySize.height());
    const QRectF body(0, p * bodySize.height(), bodySize.width(), bodySize.height());
    painter.setClipRect(body);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = body;
    doc.documentLayout()->draw(&painter, context);
    painter.restore();

    painter.setFont(smallFont);
    painter.drawText(QRectF(0, page.height() - lineHeight, page.width(), lineHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
  }
  // end() completes the output. For a PDF this has to happen before returning, because
  // ReportOutput::print reads the file straight afterwards.
  if (!painter.end())
    throwStoreError(printer.outputFileName(), StoreAction::Write, StoreCause::Unwritable,
                    QStringLiteral("印刷を終えられません"));
}

}  // namespace ReportPrint
