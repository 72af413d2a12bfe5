#pragma once

#include "Dialogs.h"

// Platform dialogs for benchmarks: a box is printed to stderr and answered
// with its Esc button, every other dialog is cancelled, so a benchmark never
// waits for a dialog nobody will answer. `boxes()` tells whether any came up
// (a benchmark that met a box measured the wrong thing).
class NullDialogs : public Dialogs {
 public:
  BoxButton message(QWidget* parent, const MessageRequest& request) override;
  std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> input(QWidget* parent, const InputRequest& request) override;
  bool print(QWidget* parent, QPrinter& printer) override;

  int boxes() const { return boxes_; }

 private:
  int boxes_ = 0;
};
