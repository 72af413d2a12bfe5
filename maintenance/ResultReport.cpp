#include "ResultReport.h"

#include <QDir>
#include <QShowEvent>
#include <QSignalBlocker>

#include "AppContext.h"
#include "Guarded.h"
#include "Look.h"
#include "QueryModel.h"
#include "ReportData.h"
#include "ReportFormat.h"
#include "Settings.h"
#include "StoreError.h"
#include "TableLayout.h"
#include "ui_ResultReport.h"

namespace {

GridColumn titled(const QString& field, const QString& title) {
  GridColumn column;
  column.field = field;
  column.title = title;
  return column;
}

// The size the window opens with; the grid's given size belongs to it.
constexpr QSize kOpeningSize(384, 648);
constexpr QSize kGridSize(353, 537);
constexpr int kButtonsTop = 611;

QList<GridColumn> resultColumns(const ResultReport::ReportLayout& layout, const QLocale& locale) {
  GridColumn bookName = titled(Col::BookName, QStringLiteral("問題集名"));
  bookName.visible = false;

  GridColumn userName = titled(Col::UserName, QStringLiteral("ユーザー名"));
  userName.widthDigits = layout.userNameDigits;

  GridColumn rate = titled(Col::Rate, QStringLiteral("正解率"));
  rate.alignment = Qt::AlignRight | Qt::AlignVCenter;
  rate.widthDigits = layout.rateDigits;
  rate.format = [locale](const QVariant& value) {
    return ReportFormat::rate(value.toDouble(), locale);
  };

  GridColumn date = titled(Col::EDate, QStringLiteral("実施日時"));
  date.widthDigits = layout.dateDigits;
  date.format = [](const QVariant& value) {
    // The store hands date-times back as QDateTime or as their ISO text.
    const QDateTime when = value.toDateTime();
    return when.isValid() ? ReportFormat::resultTime(when) : value.toString();
  };

  return {bookName, userName, rate, date};
}

}  // namespace

ResultReport::ResultReport(AppContext& ctx, const ReportLayout& layout, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::ResultReport>()),
      ctx_(ctx),
      locale_(QLocale::system()),
      results_(ctx.session()),
      order_(layout.order),
      output_(
          ctx.dialogs(), this, [this] { return sheet(); },
          WriteTarget(ctx.exeFolder(), ctx.settings().filePath())) {
  ui_->setupUi(this);
  setObjectName(layout.objectName);
  setWindowTitle(layout.caption);
  Look::setFont(this, 12);
  ui_->DBGrid1->setTitleFont(Look::font(12));
  ui_->ComboBox1->move(layout.comboLeft, ui_->ComboBox1->y());

  // What a screen reader says of each control.
  setAccessibleName(layout.caption);
  setAccessibleDescription(QStringLiteral("問題集ごとの結果の一覧"));
  ui_->ComboBox1->setAccessibleName(QStringLiteral("問題集"));
  ui_->ComboBox1->setAccessibleDescription(QStringLiteral("結果を表示する問題集を選びます"));
  ui_->DBGrid1->setAccessibleName(layout.caption + QStringLiteral("の結果"));
  ui_->DBGrid1->setAccessibleDescription(QStringLiteral("ユーザー名、正解率、実施日時の一覧"));

  results_.SQL = ReportQueries::results(layout.order);

  model_ = new QueryModel(results_, guardFor(ctx_.dialogs(), this), this);
  model_->setColumns(resultColumns(layout, locale_));
  ui_->DBGrid1->setQueryModel(model_);

  // currentIndexChanged reports keyboard, wheel and list choices alike, and
  // only real changes. FormShow blocks it while it clears, refills and
  // selects, and applies the first entry itself, so a showing runs the
  // result query exactly as often as its steps say.
  connect(ui_->ComboBox1, &QComboBox::currentIndexChanged, this, &ResultReport::ComboBox1Change);
  output_.attach(ui_->ButtonCsv, ui_->ButtonPrint);
}

ResultReport::~ResultReport() = default;

void ResultReport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar, not shown anew
  if (!centred_) {
    Look::centreOnScreen(this);
    centred_ = true;
  }
  guarded(ctx_.dialogs(), this, [this] { FormShow(); });
}

void ResultReport::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const QSize grown = size() - kOpeningSize;
  ui_->DBGrid1->resize((kGridSize + grown).expandedTo(QSize(0, 0)));
  for (QWidget* button :
       {static_cast<QWidget*>(ui_->ButtonCsv), static_cast<QWidget*>(ui_->ButtonPrint)})
    button->move(button->x(), kButtonsTop + grown.height());
}

ReportSheet ResultReport::sheet() {
  // The store hands date-times back as QDateTime or as their ISO text.
  const auto fileFormat = [this](int column, const QVariant& value) -> std::optional<QString> {
    if (model_->column(column).field != Col::EDate) return std::nullopt;
    return ReportFormat::fileTime(value.toDateTime());
  };
  return ReportSheet::fromView(ui_->DBGrid1, windowTitle(),
                               QStringLiteral("問題集: ") + ui_->ComboBox1->currentText(), {},
                               fileFormat);
}

void ResultReport::FormShow() {
  // An error in any step ends the showing there: when the results cannot be
  // opened, the list keeps the entries of the previous showing.
  model_->close();
  data_ = std::make_unique<ReportData>(ctx_);
  const bool local = !data_->onServer();
  if (local) {
    results_.DatabaseName = dataFolder();
    // The rows of the book chosen last would be replaced by those of the
    // first entry before anything is painted: only whether the results
    // open is needed here, not the ranking itself.
    results_.Check();
  }

  QStringList bookNames;
  try {
    bookNames = data_->bookNamesWithResults();
  } catch (const StoreError&) {
    // The showing ends here with the grid on the results of the book chosen
    // last, as it would be had they been read before the list. The list's
    // error is the one reported; should they fail now, the grid stays empty.
    if (local) {
      try {
        model_->open();
      } catch (const StoreError&) {
      }
    }
    throw;
  }
  const QSignalBlocker blocker(ui_->ComboBox1);
  ui_->ComboBox1->clear();
  ui_->ComboBox1->addItems(bookNames);
  ui_->ComboBox1->setCurrentIndex(0);
  applySelectedBook();
}

void ResultReport::ComboBox1Change() {
  guarded(ctx_.dialogs(), this, [this] { applySelectedBook(); });
}

void ResultReport::applySelectedBook() {
  if (data_ && data_->onServer()) {
    model_->showRows(ReportData::bookResultColumns(),
                     data_->bookResults(ui_->ComboBox1->currentText(), order_));
    return;
  }
  model_->close();
  results_.setParamText(ReportQueries::kBookNameParam, ui_->ComboBox1->currentText());
  model_->open();
}

QString ResultReport::dataFolder() const { return QDir::cleanPath(ctx_.exeFolder()); }
