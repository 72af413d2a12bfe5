/*
 * Takes a report from a button press to a CSV file, a printer or a PDF. attach wires the two
 * buttons; each press builds a fresh sheet through makeSheet_, asks the user for a target, stops
 * there if none is given, and checks a chosen file against targets_ before writing it. Both
 * actions run inside guarded, so a step that fails simply throws and the later ones are not
 * reached.
 */
#include "ReportOutput.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include "CsvFile.h"
#include "CsvFileChoice.h"
#include "Dialogs.h"
#include "Guarded.h"
#include "ReportPrint.h"
#include "SafeFile.h"

ReportOutput::ReportOutput(Dialogs& dialogs, QWidget* window, SheetMaker makeSheet,
                           WriteTarget targets)
    : dialogs_(dialogs),
      window_(window),
      makeSheet_(std::move(makeSheet)),
      targets_(std::move(targets)) {}

void ReportOutput::attach(QPushButton* csvButton, QPushButton* printButton) {
  csvButton->setAccessibleName(csvButton->text());
  csvButton->setAccessibleDescription(
      QStringLiteral("表示している一覧を CSV ファイルに保存します"));
  printButton->setAccessibleName(printButton->text());
  printButton->setAccessibleDescription(
      QStringLiteral("表示している一覧を印刷するか PDF に保存します"));
  // window_ is the context object, so the connections end with the window. The lambdas keep
  // `this`, so the ReportOutput must stay in place for as long as the buttons can be clicked.
  QObject::connect(csvButton, &QPushButton::clicked, window_, [this] { saveCsv(); });
  QObject::connect(printButton, &QPushButton::clicked, window_, [this] { print(); });
}

QString ReportOutput::suggestedName(const ReportSheet& sheet) const {
  QString name = sheet.title;
  // Only the first colon parts the label from the name: "問題集: 歴史 1/2" under the caption "結果" gives
  // "結果_歴史_1_2". A subject without a colon is used whole.
  const qsizetype colon = sheet.subject.indexOf(u':');
  const QString about = (colon >= 0 ? sheet.subject.mid(colon + 1) : sheet.subject).trimmed();
  if (!about.isEmpty()) name += QLatin1Char('_') + about;
  // Characters no file name may hold on the systems the files travel to.
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  for (QChar& ch : name)
    if (forbidden.contains(ch) || ch.isSpace()) ch = u'_';
  return name;
}

void ReportOutput::saveCsv() {
  guarded(dialogs_, window_, [this] {
    const ReportSheet sheet = makeSheet_();
    const std::optional<CsvTarget> target =
        chooseCsvTarget(dialogs_, window_, lastFolder_, suggestedName(sheet));
    if (!target) return;
    // Remembered before the check and the write, so the next dialog is offered this folder even if
    // the file is refused.
    lastFolder_ = QFileInfo(target->path).absolutePath();
    targets_.require(target->path);
    CsvFile::write(target->path, sheet.fileRecords(), target->encoding);
  });
}

void ReportOutput::print() {
  guarded(dialogs_, window_, [this] {
    const ReportSheet sheet = makeSheet_();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(suggestedName(sheet));
    if (!dialogs_.print(window_, printer)) return;

    const QDateTime now = QDateTime::currentDateTime();
    if (printer.outputFormat() != QPrinter::PdfFormat) {
      ReportPrint::print(sheet, printer, now);
      return;
    }
    // The PDF is made beside nothing the user sees and then put in place as
    // a whole, so a failure leaves the old file or none.
    const QString target = printer.outputFileName();
    // `target` keeps the path the user chose, since the printer is about to be pointed at the
    // scratch file; the two errors below name the user's file.
    targets_.require(target);
    QTemporaryDir scratch;
    if (!scratch.isValid())
      throwStoreError(target, StoreAction::Write, StoreCause::Unwritable, scratch.errorString());
    printer.setOutputFileName(scratch.filePath(QStringLiteral("report.pdf")));
    ReportPrint::print(sheet, printer, now);
    QFile made(printer.outputFileName());
    if (!made.open(QIODevice::ReadOnly))
      throwStoreError(target, StoreAction::Write, StoreCause::Unwritable, made.errorString());
    SafeFile::write(target, made.readAll());
  });
}
