/*
 * Answers each dialog request on the spot, without opening a window or using the parent; only
 * message boxes are counted, the other requests leave no trace.
 */
#include "NullDialogs.h"

#include <cstdio>

BoxButton NullDialogs::message(QWidget*, const MessageRequest& request) {
  ++boxes_;
  std::fprintf(stderr, "box [%s] %s\n", qPrintable(request.caption), qPrintable(request.text));
  return request.escapeButton;
}

std::optional<QString> NullDialogs::openFile(QWidget*, const FileRequest&) { return {}; }
std::optional<QString> NullDialogs::saveFile(QWidget*, const FileRequest&) { return {}; }
std::optional<QString> NullDialogs::input(QWidget*, const InputRequest&) { return {}; }

bool NullDialogs::print(QWidget*, QPrinter&) { return false; }
