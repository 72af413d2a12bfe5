#pragma once

#include <QLineEdit>

#include "FieldLink.h"

class Cp932Limit;
class TableSource;

// An edit box bound to one column of a table source. It accepts at most the
// column's capacity in code page 932 bytes and no character without a code
// page 932 form; Esc shows the row's value again.
class TDBEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDBEdit(QWidget* parent = nullptr);

  // Binds the box; a box made read-only before binding stays read-only.
  void bind(TableSource* source, const QString& field);
  const FieldLink& link() const { return link_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void adjustToSource();

  FieldLink link_;
  Cp932Limit* limit_ = nullptr;
  bool alwaysReadOnly_ = false;
};
