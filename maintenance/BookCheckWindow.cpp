/*
 * Fills a dialog with the findings for one book. check() reads the book's rows, passes only their
 * questions to BookQuality, and maps each warning back to its row by index, so both lists must
 * keep the same order and length. When reading fails it returns false before touching the title or
 * the table, and checkBook() in BookTransfers then never shows the window.
 */
#include "BookCheckWindow.h"

#include <QHeaderView>

#include "AppContext.h"
#include "BookBulk.h"
#include "BookPath.h"
#include "BookQuality.h"
#include "Guarded.h"
#include "ui_BookCheckWindow.h"

namespace {

// Column positions in the table. FindingColumnCount stays last so that it equals the number of
// columns, and the header labels in the constructor follow the same order.
enum FindingColumn { RowNumber, QuestionId, ColumnName, Finding, FindingColumnCount };

QTableWidgetItem* numberItem(qint64 number) {
  auto* item = new QTableWidgetItem(QString::number(number));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

BookCheckWindow::BookCheckWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BookCheckWindow>()), ctx_(ctx) {
  ui_->setupUi(this);
  ui_->tableWarnings->setColumnCount(FindingColumnCount);
  ui_->tableWarnings->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("問題番号"),
                                                 QStringLiteral("列"), QStringLiteral("内容")});
  ui_->tableWarnings->verticalHeader()->hide();
  ui_->tableWarnings->horizontalHeader()->setStretchLastSection(true);
  connect(ui_->buttonClose, &QPushButton::clicked, this, &QDialog::accept);
}

BookCheckWindow::~BookCheckWindow() = default;

bool BookCheckWindow::check(const QString& bookPath) {
  QList<BookBulk::Row> rows;
  if (!guarded(ctx_.dialogs(), this, [&] { rows = BookBulk::readRows(bookPath, ctx_.session()); }))
    return false;
  QList<BookQuestion::Question> questions;
  questions.reserve(rows.size());
  for (const BookBulk::Row& row : rows) questions.append(row.question);
  const QList<BookQuality::Warning> warnings = BookQuality::checkBook(questions);

  setWindowTitle(QStringLiteral("問題集の点検 - %1").arg(bookName(bookPath)));
  QTableWidget* table = ui_->tableWarnings;
  table->setRowCount(static_cast<int>(warnings.size()));
  for (int i = 0; i < warnings.size(); ++i) {
    const BookQuality::Warning& warning = warnings[i];
    // warning.row is an index from 0: index 4 is shown as row 5, and rows[4] gives the QuestionID
    // beside it. The table owns the items, and setting one replaces what an earlier check left in
    // that cell.
    table->setItem(i, RowNumber, numberItem(warning.row + 1));
    table->setItem(i, QuestionId, numberItem(rows[warning.row].id));
    table->setItem(i, ColumnName, new QTableWidgetItem(BookQuestion::columnTitle(warning.column)));
    table->setItem(i, Finding, new QTableWidgetItem(warning.message));
  }
  table->resizeColumnsToContents();
  ui_->labelSummary->setText(
      warnings.isEmpty()
          ? QStringLiteral("%1 問を点検しました。気になるところは見つかりませんでした。")
                .arg(rows.size())
          : QStringLiteral("%1 問を点検しました。%2 件の注意があります。")
                .arg(rows.size())
                .arg(warnings.size()));
  return true;
}
