#pragma once

#include <QString>
#include <optional>

#include "BookFormat.h"
#include "TextEncoding.h"

class Dialogs;
class QWidget;

// Where a book's questions go, in which format and encoding: the save
// dialog offers "CSV UTF-8" (the default) and "CSV シフトJIS" as the CSV
// export always did, then Moodle XML, GIFT, Aiken and a QTI 2.1 package; the
// entry chosen picks the format. A name left with the suggested ".csv" or
// with no extension gets the chosen format's.
struct BookTarget {
  QString path;
  BookFormat format = BookFormat::Csv;
  TextEncoding encoding = TextEncoding::Utf8WithBom;
};

std::optional<BookTarget> chooseBookTarget(Dialogs& dialogs, QWidget* parent,
                                           const QString& initialFolder, const QString& fileName);

// The filter of the open dialog for questions: every format read, then each.
QString bookFileFilter();
