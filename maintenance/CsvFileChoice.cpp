/*
 * Asks where to save a CSV file and derives its encoding from the filter entry chosen; a cancelled
 * dialog gives nullopt.
 */
#include "CsvFileChoice.h"

#include "Dialogs.h"

std::optional<CsvTarget> chooseCsvTarget(Dialogs& dialogs, QWidget* parent,
                                         const QString& initialFolder, const QString& fileName) {
  int chosenFilter = 0;
  FileRequest request;
  request.filter = QStringLiteral("CSV UTF-8(*.csv)|*.csv|CSV シフトJIS(*.csv)|*.csv");
  request.defaultSuffix = QStringLiteral("csv");
  request.initialFolder = initialFolder;
  request.fileName = fileName;
  request.promptOverwrite = true;
  request.chosenFilter = &chosenFilter;
  const std::optional<QString> path = dialogs.saveFile(parent, request);
  if (!path) return std::nullopt;
  // The index follows the filter's order from 0, so 1 is the シフトJIS entry.
  return CsvTarget{*path, chosenFilter == 1 ? TextEncoding::Cp932 : TextEncoding::Utf8WithBom};
}
