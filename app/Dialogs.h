#pragma once

#include <QList>
#include <QString>
#include <optional>

class QPrinter;
class QWidget;

// The platform dialogs the windows use, behind one small interface: the real
// one shows Qt dialogs; the one in tests answers from a script and records
// what was asked.

enum class BoxIcon { None, Error, Question, Stop };
enum class BoxButton { Ok, Cancel, Yes, No };

struct MessageRequest {
  QString caption;
  QString text;
  BoxIcon icon = BoxIcon::None;
  QList<BoxButton> buttons{BoxButton::Ok};
  BoxButton defaultButton = BoxButton::Ok;
  // The answer of Esc and of the close box.
  BoxButton escapeButton = BoxButton::Ok;
  bool beep = false;  // the system beep before the box
};

struct FileRequest {
  // Filter in the form "description|patterns|description|patterns".
  QString filter;
  QString defaultSuffix;         // added to a typed name without extension
  QString initialFolder;         // empty: where the system puts it
  QString fileName;              // filled into the file-name box
  bool promptOverwrite = false;  // save dialogs: ask before replacing a file
  bool folder = false;           // open dialogs: choose a folder instead of a file
  // When set, receives the index of the filter entry the user chose (the
  // first entry is 0), for callers whose entries mean different formats.
  int* chosenFilter = nullptr;
};

struct InputRequest {
  QString caption;
  QString prompt;
  QString text;        // initial text
  int maxBytes = 255;  // code page 932 bytes the edit box takes
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  virtual BoxButton message(QWidget* parent, const MessageRequest& request) = 0;
  // The chosen path, or nothing when the user cancelled. Open dialogs accept
  // a typed name of a file that does not exist.
  virtual std::optional<QString> openFile(QWidget* parent, const FileRequest& request) = 0;
  virtual std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) = 0;
  // The entered text, or nothing when the user cancelled.
  virtual std::optional<QString> input(QWidget* parent, const InputRequest& request) = 0;
  // Asks which printer (or PDF file) and how, and sets `printer` up for it;
  // false when the user cancelled.
  virtual bool print(QWidget* parent, QPrinter& printer) = 0;
};
