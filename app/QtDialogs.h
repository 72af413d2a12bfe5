#pragma once

#include <QStringList>

#include "Dialogs.h"

// The platform dialogs of the running program, as Qt widget dialogs (never
// the desktop's native ones, so that every dialog looks and behaves the same
// everywhere and tests can drive it). Message boxes and the input box are
// centred on the screen.
class QtDialogs : public Dialogs {
 public:
  BoxButton message(QWidget* parent, const MessageRequest& request) override;
  std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> input(QWidget* parent, const InputRequest& request) override;
  bool print(QWidget* parent, QPrinter& printer) override;

  // Turns a filter of the form "description|patterns|description|patterns"
  // (patterns separated by ";") into Qt name filters "description(patterns)".
  // The patterns in brackets are the ones applied, so a description's own
  // bracketed list is replaced by them; "*.*" means every file, as "*".
  static QStringList nameFilters(const QString& filter);
};
