/*
 * Builds a modal picker from a list of published books and hands back the chosen name. The
 * constructor fills the list and preselects a row, choose() runs the dialog, and selectedBook()
 * reads the current row after it is accepted.
 */
#include "PublishedBookDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Look.h"

PublishedBookDialog::PublishedBookDialog(const QList<Classroom::PublishedBook>& books,
                                         const QString& current, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("PublishedBooks"));
  setWindowTitle(QStringLiteral("問題集の選択"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Look::setFont(this, 12);
  setAccessibleName(windowTitle());
  setAccessibleDescription(QStringLiteral("教室のサーバーに公開されている問題集から選びます"));

  auto* label = new QLabel(QStringLiteral("公開されている問題集(&L)"), this);
  // The buddy makes the label's Alt+L shortcut move the focus to the list.
  label->setBuddy(list_);
  list_->setObjectName(QStringLiteral("BookList"));
  list_->setAccessibleName(QStringLiteral("公開されている問題集"));
  for (const Classroom::PublishedBook& book : books) {
    auto* item = new QListWidgetItem(
        QStringLiteral("%1 (%2 問)").arg(book.name).arg(book.questionCount), list_);
    // The visible text also carries the question count, as in "Basics (12 問)", so the bare name is
    // stored separately for selectedBook() to return.
    item->setData(Qt::UserRole, book.name);
    if (book.name == current) list_->setCurrentItem(item);
  }
  // When `current` matches no book, the first row is taken instead, so OK has a selection to
  // return; an empty list stays without one.
  if (!list_->currentItem() && list_->count() > 0) list_->setCurrentRow(0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ButtonOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  // The default button is what lets Enter in the list accept the dialog.
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(320, 280);
  // Starting in the list lets the arrow keys change the choice at once.
  list_->setFocus();
}

std::optional<QString> PublishedBookDialog::selectedBook() const {
  const QListWidgetItem* item = list_->currentItem();
  if (!item) return std::nullopt;
  return item->data(Qt::UserRole).toString();
}

std::optional<QString> PublishedBookDialog::choose(QWidget* parent,
                                                   const QList<Classroom::PublishedBook>& books,
                                                   const QString& current) {
  PublishedBookDialog dialog(books, current, parent);
  // Cancel is checked before the selection is read, because a preselected row exists even when the
  // user chose nothing.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedBook();
}
