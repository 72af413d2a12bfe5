#pragma once

#include <QString>
#include <optional>

#include "TextEncoding.h"

class Dialogs;
class QWidget;

// Where a CSV file goes and in which encoding. The save dialog offers two
// entries for the same *.csv files: "CSV UTF-8" (with a byte order mark, so
// spreadsheet programs read it right; the default) and "CSV シフトJIS" (code
// page 932, for older programs); the entry chosen picks the encoding.
struct CsvTarget {
  QString path;
  TextEncoding encoding = TextEncoding::Utf8WithBom;
};

std::optional<CsvTarget> chooseCsvTarget(Dialogs& dialogs, QWidget* parent,
                                         const QString& initialFolder, const QString& fileName);
