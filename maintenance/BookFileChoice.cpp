/*
 * Turns one save dialog into a path, a format and an encoding, and supplies the filter for the
 * open dialog. The dialog reports the chosen filter as an index, which selects the entry of the
 * same position in the table below.
 */
#include "BookFileChoice.h"

#include <QFileInfo>

#include "Dialogs.h"

namespace {

struct Entry {
  const char* filter;
  BookFormat format;
  TextEncoding encoding;
};

// The order is that of the dialog's filter list, and the first entry is the default. Adding a
// format means adding one entry here; the filter string and the lookup both follow from it.
const Entry kSaveEntries[] = {
    {"CSV UTF-8(*.csv)|*.csv", BookFormat::Csv, TextEncoding::Utf8WithBom},
    {"CSV シフトJIS(*.csv)|*.csv", BookFormat::Csv, TextEncoding::Cp932},
    {"Moodle XML(*.xml)|*.xml", BookFormat::MoodleXml, TextEncoding::Utf8},
    {"GIFT(*.gift)|*.gift", BookFormat::Gift, TextEncoding::Utf8},
    {"Aiken 解説なし(*.txt)|*.txt", BookFormat::Aiken, TextEncoding::Utf8},
    {"QTI 2.1 パッケージ(*.zip)|*.zip", BookFormat::QtiPackage, TextEncoding::Utf8},
};

}  // namespace

std::optional<BookTarget> chooseBookTarget(Dialogs& dialogs, QWidget* parent,
                                           const QString& initialFolder, const QString& fileName) {
  int chosenFilter = 0;
  FileRequest request;
  QStringList filters;
  for (const Entry& entry : kSaveEntries) filters.append(QString::fromUtf8(entry.filter));
  request.filter = filters.join(u'|');
  request.initialFolder = initialFolder;
  request.fileName = fileName;
  request.promptOverwrite = true;
  request.chosenFilter = &chosenFilter;
  const std::optional<QString> path = dialogs.saveFile(parent, request);
  if (!path) return std::nullopt;
  // Keeps the index inside the table whatever the dialog stored: 0 to 5 for the six entries.
  const Entry& entry = kSaveEntries[std::clamp<int>(chosenFilter, 0, std::size(kSaveEntries) - 1)];
  BookTarget target{*path, entry.format, entry.encoding};
  const QFileInfo info(*path);
  const QString suffix = BookFormats::suffix(entry.format);
  // "math.v2.csv" saved in a format other than CSV keeps "math.v2" and changes only the last
  // extension. Another extension that was typed, such as ".dat", stays as it is.
  if (info.suffix().isEmpty())
    target.path += u'.' + suffix;
  else if (info.suffix().compare(u"csv", Qt::CaseInsensitive) == 0 &&
           entry.format != BookFormat::Csv)
    target.path = info.path() + u'/' + info.completeBaseName() + u'.' + suffix;
  return target;
}

QString bookFileFilter() {
  return QStringLiteral(
      "問題のファイル(*.csv *.txt *.tsv *.xml *.gift *.zip)|*.csv;*.txt;*.tsv;*.xml;*.gift;*.zip|"
      "CSV・テキスト(*.csv *.txt *.tsv)|*.csv;*.txt;*.tsv|Moodle XML・QTI(*.xml)|*.xml|"
      "GIFT(*.gift *.txt)|*.gift;*.txt|Aiken(*.txt)|*.txt|QTI 2.1 パッケージ(*.zip)|*.zip|"
      "すべてのﾌｧｲﾙ(*.*)|*.*");
}
