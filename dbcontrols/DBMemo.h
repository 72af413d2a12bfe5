#pragma once

#include <QPlainTextEdit>

#include "FieldLink.h"

class TableSource;

// A memo bound to one column of a table source. It takes line breaks and any
// length (the store cuts the text to the column when the row is stored), and
// refuses characters without a code page 932 form with a tool tip saying
// why. Tab moves the focus on; Esc shows the row's value again.
class TDBMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TDBMemo(QWidget* parent = nullptr);

  void bind(TableSource* source, const QString& field);
  const FieldLink& link() const { return link_; }

 signals:
  // Typed or pasted text was refused; `reason` is what the user is told.
  void refused(const QString& reason);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void adjustToSource();
  // True (after telling the user) when `text` has a character the column
  // cannot hold.
  bool refuse(const QString& text);

  FieldLink link_;
  bool alwaysReadOnly_ = false;
};
