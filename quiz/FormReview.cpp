/*
 * Lists answered questions in a table, either the mistakes of a quiz or a whole test, and reports
 * through the dialog's result whether a repeat was asked for. The constructor builds the widgets
 * once; showMistakes() or showTestReview() then sets the texts for one showing and passes its rows
 * to fill(), which rebuilds the table. showEvent() measures the rows last, because their height
 * depends on column widths known only when the window is laid out.
 */
#include "FormReview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Look.h"

namespace {

const QStringList kColumns{QStringLiteral("問題"), QStringLiteral("あなたの答え"),
                           QStringLiteral("正解"), QStringLiteral("解説")};
// The labels are in the order in which showTestReview() builds its rows; fill() matches the two by
// position alone.
const QStringList kTestColumns{QStringLiteral("問題"), QStringLiteral("あなたの答え"),
                               QStringLiteral("正誤"), QStringLiteral("正解"),
                               QStringLiteral("解説")};

// Leaves out Qt::ItemIsEditable, so the text can be selected but not changed. The table owns the
// item once setItem() has taken it.
QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

// The widgets are children of the dialog, which deletes them, so the raw pointers need no cleanup.
TFormReview::TFormReview(QWidget* parent)
    : QDialog(parent),
      heading_(new QLabel(this)),
      list_(new QTableWidget(this)),
      repeat_(new QPushButton(QStringLiteral("間違えた問題をもう一度"), this)),
      close_(new QPushButton(QStringLiteral("閉じる"), this)) {
  setObjectName(QStringLiteral("FormReview"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Look::font(12));
  resize(640, 420);

  heading_->setObjectName(QStringLiteral("LabelReview"));
  heading_->setTextFormat(Qt::PlainText);
  Look::setFont(heading_, 16);

  list_->setObjectName(QStringLiteral("ReviewList"));
  list_->setColumnCount(int(kColumns.size()));
  list_->setHorizontalHeaderLabels(kColumns);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setWordWrap(true);
  // Tab leaves the table for the buttons instead of stepping through the cells.
  list_->setTabKeyNavigation(false);
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Rows follow the width their wrapped texts get when the window is resized;
  // measured at an earlier, narrower width they would stay many lines tall.
  connect(list_->horizontalHeader(), &QHeaderView::sectionResized, list_,
          &QTableWidget::resizeRowsToContents);

  repeat_->setObjectName(QStringLiteral("ButtonRepeat"));
  // A focused auto-default button would take Enter for itself; without that, Enter goes to the
  // default button, close_, and a repeat has to be chosen by click, or by Space on the button.
  repeat_->setAutoDefault(false);
  close_->setObjectName(QStringLiteral("ButtonClose"));
  close_->setDefault(true);
  connect(repeat_, &QPushButton::clicked, this, [this] { done(Repeat); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(repeat_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(list_);
  layout->addLayout(buttons);

  setAccessibleName(QStringLiteral("間違えた問題の見直し"));
  setAccessibleDescription(QStringLiteral("間違えた問題と正解、解説の一覧"));
  heading_->setAccessibleDescription(QStringLiteral("間違えた問題の数"));
  list_->setAccessibleName(QStringLiteral("間違えた問題の一覧"));
  list_->setAccessibleDescription(
      QStringLiteral("問題ごとに、問題、あなたの答え、正解、解説。矢印キーで移動します"));
  repeat_->setAccessibleName(repeat_->text());
  repeat_->setAccessibleDescription(
      QStringLiteral("間違えた問題だけをもう一度解きます。結果は保存されません"));
  close_->setAccessibleName(close_->text());
  close_->setAccessibleDescription(QStringLiteral("見直しを閉じます (Esc でも閉じます)"));
}

// Also brings back the repeat button and the list's accessible texts, which an earlier
// showTestReview() may have changed in this same window.
void TFormReview::showMistakes(const QString& bookName, const QList<AnsweredQuestion>& mistakes) {
  setWindowTitle(QStringLiteral("見直し:") + bookName);
  // Says what the window is for and, as the title does, the book.
  setAccessibleName(QStringLiteral("間違えた問題の見直し:") + bookName);
  heading_->setText(QStringLiteral("間違えた問題: %1 問").arg(mistakes.size()));
  heading_->setAccessibleName(heading_->text());
  repeat_->setVisible(true);
  list_->setAccessibleName(QStringLiteral("間違えた問題の一覧"));
  list_->setAccessibleDescription(
      QStringLiteral("問題ごとに、問題、あなたの答え、正解、解説。矢印キーで移動します"));
  QList<QStringList> rows;
  for (const AnsweredQuestion& mistake : mistakes)
    rows.append({mistake.shown.question, mistake.chosenText(), mistake.rightText(),
                 mistake.verdict.explanation});
  fill(kColumns, rows);
}

void TFormReview::showTestReview(const QString& bookName, const QList<AnsweredQuestion>& answered,
                                 const QString& rate) {
  setWindowTitle(QStringLiteral("テストの見直し:") + bookName);
  // arg() replaces only %1, and the second percent sign stays as text: a rate of "80" reads 80%.
  heading_->setText(QStringLiteral("テストの結果: あなたの正解率は %1% でした。").arg(rate));
  heading_->setAccessibleName(heading_->text());
  repeat_->setVisible(false);
  // As the title does, the name says the book.
  setAccessibleName(QStringLiteral("テストの見直し:") + bookName);
  list_->setAccessibleName(QStringLiteral("テストの問題の一覧"));
  list_->setAccessibleDescription(
      QStringLiteral("問題ごとに、問題、あなたの答え、正誤、正解、解説。矢印キーで移動します"));
  QList<QStringList> rows;
  for (const AnsweredQuestion& answer : answered)
    rows.append({answer.shown.question, answer.chosenText(),
                 answer.verdict.right() ? QStringLiteral("○") : QStringLiteral("×"),
                 answer.rightText(), answer.verdict.explanation});
  fill(kTestColumns, rows);
}

// The order matters: clear() drops the header labels along with the old items but keeps the
// table's dimensions, so the labels are set again after it, and the row count must be set before
// setItem(), which needs an existing cell. With no rows, cell (0, 0) does not exist and no cell
// becomes current.
void TFormReview::fill(const QStringList& columns, const QList<QStringList>& rows) {
  list_->clear();
  list_->setColumnCount(int(columns.size()));
  list_->setHorizontalHeaderLabels(columns);
  list_->setRowCount(int(rows.size()));
  for (int row = 0; row < rows.size(); ++row)
    for (int column = 0; column < rows[row].size(); ++column)
      list_->setItem(row, column, cell(rows[row][column]));
  list_->setCurrentCell(0, 0);
  list_->scrollToTop();
}

void TFormReview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only shows made by the program go on; a restore by the window system keeps the focus and
  // scroll position the user had.
  if (event->spontaneous()) return;
  if (!placed_) {
    Look::centreOnScreen(this);
    placed_ = true;
  }
  // The list takes the keys first, so that arrows and Page Down scroll it.
  list_->setFocus();
  // The columns get their width now; the rows then fit their texts.
  list_->horizontalHeader()->resizeSections(QHeaderView::Stretch);
  // sectionResized comes only when a width changes, so texts filled in since the last showing at
  // the same width are measured here.
  list_->resizeRowsToContents();
}
