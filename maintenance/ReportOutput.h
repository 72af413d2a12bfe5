#pragma once

#include <QString>
#include <functional>

#include "ReportSheet.h"
#include "WriteTarget.h"

class Dialogs;
class QPushButton;
class QWidget;

// The "CSVで保存..." and "印刷..." buttons of a report window. The window
// hands over how to make its sheet; the sheet is made when a button is
// pressed, so it is what the window shows at that moment.
class ReportOutput {
 public:
  using SheetMaker = std::function<ReportSheet()>;

  // The files chosen are checked against `targets` before they are written.
  ReportOutput(Dialogs& dialogs, QWidget* window, SheetMaker makeSheet, WriteTarget targets);

  // Connects the two buttons.
  void attach(QPushButton* csvButton, QPushButton* printButton);

  // Asks where (the save dialog's entries pick the encoding) and writes the
  // sheet as a CSV file named after `fileBase` by default. A failure is shown
  // in the exception box and leaves no half-written file.
  void saveCsv();
  // Asks for a printer or a PDF file and prints the sheet. A PDF file is
  // written whole or not at all.
  void print();

 private:
  QString suggestedName(const ReportSheet& sheet) const;

  Dialogs& dialogs_;
  QWidget* window_;
  SheetMaker makeSheet_;
  WriteTarget targets_;
  QString lastFolder_;  // where the last CSV file went
};
