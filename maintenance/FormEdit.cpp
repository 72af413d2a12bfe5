/*
 * Edits the current book through controls bound to one TableSource. Showing the window opens a
 * connection and a table and hands the table to the source; hiding or destroying it takes them
 * away in the reverse order. While a table is attached, the controls and the navigator work on it
 * through the source, and confirmRow() is asked before a row is posted. The source only borrows
 * the table, so it must be detached before the table is destroyed.
 */
#include "FormEdit.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QShowEvent>

#include "AppContext.h"
#include "BookPath.h"
#include "BookQuality.h"
#include "Boxes.h"
#include "Guarded.h"
#include "Look.h"
#include "TDatabase.h"
#include "TTable.h"
#include "TableLayout.h"
#include "ui_FormEdit.h"

TFormEdit::TFormEdit(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), ui_(std::make_unique<Ui::TFormEdit>()) {
  ui_->setupUi(this);

  Look::setFont(this, 12);
  for (QWidget* label :
       {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5, ui_->Label6}) {
    Look::setFont(label, 16);
    Look::setTextColor(label, Qt::blue);
  }
  Look::setFont(ui_->DBEdit1, 16);
  Look::setFont(ui_->DBMemo1, 21, true);
  Look::setFont(ui_->DBMemo2, 20);
  Look::setTextColor(ui_->DBMemo2, Qt::red);
  Look::setFont(ui_->DBEdit2, 15);
  Look::setTextColor(ui_->DBEdit2, Qt::black);
  Look::setFont(ui_->DBEdit3, 15);
  Look::setFont(ui_->DBEdit4, 15);

  source_.setGuard(guardFor(ctx_.dialogs(), this));
  // confirmRow() uses table_ without a null check. That holds because the source gets a table only
  // after table_ is set and loses it before table_ is reset.
  source_.setBeforePost([this] { return confirmRow(); });
  ui_->DBEdit1->bind(&source_, Col::QuestionID);
  ui_->DBMemo1->bind(&source_, Col::Question);
  ui_->DBMemo2->bind(&source_, Col::CorrectAnswer);
  ui_->DBEdit2->bind(&source_, Col::Correct);
  ui_->DBEdit3->bind(&source_, Col::Mistake1);
  ui_->DBEdit4->bind(&source_, Col::Mistake2);
  ui_->DBNavigator->setSource(&source_);
  ui_->DBNavigator->setConfirmDelete(
      [this](const QString& question) { return Boxes::confirm(ctx_.dialogs(), this, question); });

  // What a screen reader says of each control: the name of its label. The
  // window itself is named by its title, which names the book.
  setAccessibleDescription(QStringLiteral("問題集の問題を一問ずつ追加、変更、削除します"));
  const struct {
    QWidget* control;
    QLabel* label;
    QString description;
  } fields[] = {
      {ui_->DBEdit1, ui_->Label1, QStringLiteral("問題の番号 (自動で付きます)")},
      {ui_->DBMemo1, ui_->Label2, QStringLiteral("問題の文")},
      {ui_->DBMemo2, ui_->Label3, QStringLiteral("答えたあとに表示する説明")},
      {ui_->DBEdit2, ui_->Label4, QStringLiteral("正しい答え")},
      {ui_->DBEdit3, ui_->Label5, QStringLiteral("一つ目の誤った答え")},
      {ui_->DBEdit4, ui_->Label6, QStringLiteral("二つ目の誤った答え")},
  };
  for (const auto& field : fields) {
    field.control->setAccessibleName(field.label->text());
    field.control->setAccessibleDescription(field.description);
  }
  ui_->Panel1->setAccessibleName(QStringLiteral("レコード操作"));
  ui_->Panel1->setAccessibleDescription(
      QStringLiteral("レコードを移動、挿入、削除、登録するボタン"));

  // The panel holds the focus when the window first opens.
  ui_->Panel1->setFocus();
}

// Detaches the source first. table_ and database_ are declared after source_, so without this call
// they would be destroyed while the source still pointed at the table.
TFormEdit::~TFormEdit() { FormClose(); }

void TFormEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window system sends spontaneous show events, for instance when a minimised window is
  // restored. Reopening the book then would drop the row being edited.
  if (event->spontaneous()) return;
  if (!centred_) {
    centred_ = true;
    Look::centreOnScreen(this);
  }
  FormShow();
}

void TFormEdit::hideEvent(QHideEvent* event) {
  // Minimising also sends a spontaneous hide event; the book stays open through it.
  if (!event->spontaneous()) FormClose();
  QDialog::hideEvent(event);
}

void TFormEdit::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Panel1 is docked to the bottom edge.
  const int panelHeight = ui_->Panel1->height();
  ui_->Panel1->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

void TFormEdit::keyPressEvent(QKeyEvent* event) {
  // Esc belongs to the boxes (it restores their text); it does not close the
  // window and silently drop the row being edited.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormEdit::FormShow() {
  // Starts from a closed state, so if opening fails below, table_ stays null and no earlier book
  // remains attached.
  FormClose();
  // Asked for this showing only, also when the book fails to open.
  const auto clearStart = qScopeGuard([this] { startQuestion_.reset(); });
  const QString bookPath = ctx_.book().path();
  setWindowTitle(QStringLiteral("編集:") + ctx_.book().name());
  guarded(ctx_.dialogs(), this, [&] {
    // Both objects stay local until every step has succeeded. If one throws, the table is
    // destroyed before the database it refers to, and the members remain empty.
    auto database = std::make_unique<TDatabase>(ctx_.session());
    database->setPath(bookFolder(bookPath));
    database->Open();
    auto table = std::make_unique<TTable>(*database);
    table->TableName = bookTableFileName(bookName(bookPath));
    table->Open();  // editable, in primary-key (QuestionID) order
    // Checked before the table reaches the controls, which are bound to these columns by name.
    TableSource::requireFields(*table, Layouts::book().fields);
    if (startQuestion_) {
      table->SetKey();
      table->SetKeyField(Col::QuestionID, *startQuestion_);
      // A question that is no longer in the book is no error: the editor opens on the first row
      // instead.
      if (!table->GotoKey()) table->First();
    }
    database_ = std::move(database);
    table_ = std::move(table);
  });
  // Runs after a failure too: table_ is null then, which leaves the controls empty.
  source_.setTable(table_.get());
}

void TFormEdit::FormClose() {
  // The order matters: the source lets go of the table, then the table closes, then the connection
  // it was opened on. Calling this with nothing open does no harm.
  source_.setTable(nullptr);
  if (table_) table_->Close();  // drops a row not yet posted
  table_.reset();
  if (database_) database_->Close();
  database_.reset();
}

bool TFormEdit::confirmRow() {
  QStringList values;
  // The values are collected in the order of BookQuestion::fields(), the order fromValues() is
  // given them in.
  for (const FieldDef& field : BookQuestion::fields()) values << table_->AsString(field.name);
  std::optional<qint64> ownId;
  // Only a row being edited already has a stored id. For an inserted row ownId stays empty, so the
  // check can tell a changed question from a new one.
  if (table_->state() == TTable::State::Edit) ownId = table_->AsInteger(Col::QuestionID);
  const QList<BookQuality::Warning> warnings = BookQuality::checkPostedRow(
      table_->filePath(), ctx_.session(), BookQuestion::fromValues(values), ownId);
  if (warnings.isEmpty()) return true;
  QStringList lines;
  for (const BookQuality::Warning& warning : warnings)
    lines << QStringLiteral("・") + warning.message;
  return Boxes::question(ctx_.dialogs(), this,
                         QStringLiteral("次の点を確認してください。\n%1\n\nこのまま登録しますか？")
                             .arg(lines.join(QLatin1Char('\n'))));
}
