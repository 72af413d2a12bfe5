/*
 * Shows the program's message boxes, file choosers, input box and print dialog as modal Qt
 * dialogs, and turns each outcome into a plain value. Every call builds its dialog on the stack,
 * fills it from the request, blocks in exec() and reads the answer before the dialog is destroyed,
 * so nothing is kept between calls. Opening and saving share one path that differs only by accept
 * mode. A dismissed file or input dialog gives nullopt, while a message box falls back to its
 * escape answer.
 */
#include "QtDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Cp932Limit.h"
#include "Look.h"

namespace {

const QString kOkText = QStringLiteral("OK");
const QString kCancelText = QStringLiteral("キャンセル");

// A dialog that centres itself on the screen when it shows, after it has
// taken its size.
template <typename Dialog>
class ScreenCentred : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  void showEvent(QShowEvent* event) override {
    Dialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; skipping them leaves a box where the user has moved it.
    if (!event->spontaneous()) Look::centreOnScreen(this);
  }
};

QMessageBox::Icon toQtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
    case BoxIcon::Stop:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

std::pair<QString, QMessageBox::ButtonRole> buttonLook(BoxButton button) {
  switch (button) {
    case BoxButton::Ok:
      return {kOkText, QMessageBox::AcceptRole};
    case BoxButton::Cancel:
      return {kCancelText, QMessageBox::RejectRole};
    case BoxButton::Yes:
      return {QStringLiteral("はい(&Y)"), QMessageBox::YesRole};
    case BoxButton::No:
      return {QStringLiteral("いいえ(&N)"), QMessageBox::NoRole};
  }
  return {kOkText, QMessageBox::AcceptRole};
}

std::optional<QString> runFileDialog(QWidget* parent, const FileRequest& request,
                                     QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("OpenDialog")
                                                       : QStringLiteral("SaveDialog"));
  // Set before the other properties, because Qt wants this option settled before the dialog is
  // configured.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  // A typed name of a file that does not exist is accepted in both kinds;
  // the caller decides what such a name means. Qt's own dialog has no
  // read-only check box to hide.
  dialog.setFileMode(request.folder ? QFileDialog::Directory : QFileDialog::AnyFile);
  // Qt asks about overwriting unless this option is on. It is off only when saving with
  // promptOverwrite set; opening never asks, whatever the request says.
  dialog.setOption(QFileDialog::DontConfirmOverwrite,
                   mode == QFileDialog::AcceptOpen || !request.promptOverwrite);
  dialog.setNameFilters(QtDialogs::nameFilters(request.filter));
  // Qt adds this to a typed name that has no suffix, so the returned path can differ from what was
  // typed.
  dialog.setDefaultSuffix(request.defaultSuffix);
  // The folder comes before the name, so that a bare file name is selected within it.
  if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);

  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  // Written only after a choice, so a cancelled dialog leaves the caller's value alone. The index
  // counts description and patterns pairs from 0; an unknown filter gives -1, which max() turns
  // into 0.
  if (request.chosenFilter)
    *request.chosenFilter =
        std::max(0, int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
  return QDir::toNativeSeparators(files.front());
}

}  // namespace

BoxButton QtDialogs::message(QWidget* parent, const MessageRequest& request) {
  if (request.beep) QApplication::beep();

  ScreenCentred<QMessageBox> box(parent);
  box.setWindowTitle(request.caption);
  box.setTextFormat(Qt::PlainText);  // file names may hold "<" and "&"
  box.setText(request.text);
  box.setIcon(toQtIcon(request.icon));

  // Maps each created button back to its answer, since Qt reports the click as a button pointer.
  // The box owns the buttons.
  QHash<QAbstractButton*, BoxButton> answers;
  for (BoxButton button : request.buttons) {
    const auto [text, role] = buttonLook(button);
    QPushButton* pushButton = box.addButton(text, role);
    answers.insert(pushButton, button);
    if (button == request.defaultButton) box.setDefaultButton(pushButton);
    if (button == request.escapeButton) box.setEscapeButton(pushButton);
  }

  box.exec();
  // Closing the box counts as its escape button.
  return answers.value(box.clickedButton(), request.escapeButton);
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileRequest& request) {
  return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request) {
  return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

std::optional<QString> QtDialogs::input(QWidget* parent, const InputRequest& request) {
  ScreenCentred<QDialog> dialog(parent);
  dialog.setObjectName(QStringLiteral("InputBox"));
  dialog.setWindowTitle(request.caption);

  auto* prompt = new QLabel(request.prompt, &dialog);
  prompt->setObjectName(QStringLiteral("InputPrompt"));
  prompt->setTextFormat(Qt::PlainText);
  auto* edit = new QLineEdit(request.text, &dialog);
  edit->setObjectName(QStringLiteral("InputEdit"));
  Cp932Limit::attach(edit, request.maxBytes);

  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(kOkText, QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("InputOk"));
  ok->setDefault(true);
  buttons->addButton(kCancelText, QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("InputCancel"));
  // The button box only emits signals; without these two connections neither button would end
  // exec().
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  // What a screen reader says of each control.
  dialog.setAccessibleName(request.caption);
  dialog.setAccessibleDescription(request.prompt);
  edit->setAccessibleName(request.prompt);
  edit->setAccessibleDescription(QStringLiteral("入力して Enter で決定、Esc で取り消します"));
  ok->setAccessibleName(kOkText);
  ok->setAccessibleDescription(QStringLiteral("入力した内容で決定します"));
  // Found by the object name given above; the two strings must stay the same, or findChild()
  // returns null and the next line fails.
  QPushButton* cancel = dialog.findChild<QPushButton*>(QStringLiteral("InputCancel"));
  cancel->setAccessibleName(kCancelText);
  cancel->setAccessibleDescription(QStringLiteral("入力を取り消します"));

  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(prompt);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  dialog.setMinimumWidth(320);

  // Pressing OK on an empty box returns an empty string, which callers can tell from the nullopt
  // of a cancel.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->text();
}

// Accepting stores the user's choices in `printer`; nothing is printed here, so the caller goes on
// to print only when this returns true.
bool QtDialogs::print(QWidget* parent, QPrinter& printer) {
  // Qt's own print dialog offers the system's printers and a PDF file.
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  return dialog.exec() == QDialog::Accepted;
}

// For example, "表 (*.db)|*.db;*.dbf|全部|*.*" becomes "表(*.db *.dbf)" and "全部(*)". One entry comes
// out for each pair, in order, which is what makes the index reported through chosenFilter match
// the request's filter.
QStringList QtDialogs::nameFilters(const QString& filter) {
  // Anchored at the end, so just the last bracketed group goes: "A (b) (*.x)" keeps "A (b)".
  static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList result;
  // Steps by pairs; a last description without patterns is dropped, and an empty filter, which
  // splits into one empty part, gives an empty list.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(shownPatterns);
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      // As a wildcard "*.*" demands a dot, which would hide a file named README.
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    result.append(QStringLiteral("%1(%2)").arg(description.trimmed(), patterns.join(' ')));
  }
  return result;
}
