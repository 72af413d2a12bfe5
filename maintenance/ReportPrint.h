#pragma once

#include <QDateTime>

#include "ReportSheet.h"

class QPrinter;

// Prints a report as its window shows it: on every page the caption, what
// it is about and when it was printed at the top, the page number ("2 / 5")
// at the bottom; then the notes and the table, whose column titles are
// repeated on every page. Text is set in the window font (a Japanese Gothic
// face) at print sizes.
namespace ReportPrint {

// Throws StoreError (StoreCause::Unwritable, naming the output file or the
// printer) when the printer cannot be started.
void print(const ReportSheet& sheet, QPrinter& printer, const QDateTime& printedAt);

}  // namespace ReportPrint
