/*
 * Shows one learner's results as a grid and a chart, both read from a single QueryModel. Showing
 * the window refills the user list and then runs showUser, as does picking another name; showUser
 * loads the rows from the classroom server or the local database and has drawChart read them back
 * out of the model. A chosen row is turned back into a ResultKey, with which ReportData looks up
 * that quiz's answers. CSV and print output take the grid as it stands plus an image of the chart,
 * so they follow the user last shown.
 */
#include "LearnerHistoryWindow.h"

#include <QDateTimeAxis>
#include <QDir>
#include <QLineSeries>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QValueAxis>
#include <QtCharts/QChartView>

#include "AnswerRecords.h"
#include "AppContext.h"
#include "Boxes.h"
#include "Guarded.h"
#include "Look.h"
#include "QueryModel.h"
#include "QuizAnswersWindow.h"
#include "ReportData.h"
#include "ReportFormat.h"
#include "ReportLists.h"
#include "ReportQueries.h"
#include "Settings.h"
#include "TableLayout.h"
#include "ui_LearnerHistoryWindow.h"

namespace {

const QString kHistoryCaption = QStringLiteral("個人別履歴");

QDateTime asTime(const QVariant& value) { return value.toDateTime(); }

QList<GridColumn> historyColumns() {
  GridColumn user;
  user.field = Col::UserID;
  user.title = QStringLiteral("ユーザー番号");
  // Hidden from the teacher but kept in the model: resultAt reads the learner's number from this
  // column to build the key for the answers.
  user.visible = false;

  GridColumn date;
  date.field = Col::EDate;
  date.title = QStringLiteral("実施日時");
  date.widthDigits = 20;
  date.format = [](const QVariant& value) {
    const QDateTime when = asTime(value);
    // A value that is no valid date is shown as its own text, so that the cell does not go blank.
    return when.isValid() ? ReportFormat::resultTime(when) : value.toString();
  };

  GridColumn book;
  book.field = Col::BookName;
  book.title = QStringLiteral("問題集名");
  book.widthDigits = 22;

  GridColumn rate;
  rate.field = Col::Rate;
  rate.title = QStringLiteral("正解率");
  rate.alignment = Qt::AlignRight | Qt::AlignVCenter;
  rate.widthDigits = 8;
  const QLocale locale = QLocale::system();
  // The model keeps this function after historyColumns has returned, so the locale is captured by
  // value.
  rate.format = [locale](const QVariant& value) {
    return ReportFormat::rate(value.toDouble(), locale);
  };
  return {user, date, book, rate};
}

}  // namespace

LearnerHistoryWindow::LearnerHistoryWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ui_(std::make_unique<Ui::LearnerHistoryWindow>()),
      results_(ctx.session()),
      output_(
          ctx.dialogs(), this, [this] { return sheet(); },
          WriteTarget(ctx.exeFolder(), ctx.settings().filePath())) {
  ui_->setupUi(this);
  Look::setFont(this, 12);
  results_.SQL = ReportQueries::learnerResults();
  model_ = new QueryModel(results_, guardFor(ctx_.dialogs(), this), this);
  model_->setColumns(historyColumns());
  ui_->GridResults->setQueryModel(model_);

  chart_ = new QChartView(ui_->ChartPlace);
  chart_->setObjectName(QStringLiteral("ChartRates"));
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumHeight(200);
  ui_->layoutChart->addWidget(chart_);

  connect(ui_->ComboUser, &QComboBox::currentIndexChanged, this, [this] { showUser(); });
  connect(ui_->ButtonAnswers, &QPushButton::clicked, this, &LearnerHistoryWindow::showAnswers);
  connect(ui_->GridResults, &QTableView::doubleClicked, this, &LearnerHistoryWindow::showAnswers);
  output_.attach(ui_->ButtonCsv, ui_->ButtonPrint);

  // What a screen reader says of each control. The window itself is named by
  // its title, which names the user.
  setAccessibleDescription(QStringLiteral("ユーザーごとの結果の推移"));
  ui_->ComboUser->setAccessibleName(ui_->LabelUser->text());
  ui_->ComboUser->setAccessibleDescription(QStringLiteral("結果を表示するユーザーを選びます"));
  ui_->GridResults->setAccessibleName(QStringLiteral("結果の一覧"));
  ui_->GridResults->setAccessibleDescription(
      QStringLiteral("実施日時、問題集、正解率。ダブルクリックでその回の解答を表示"));
  chart_->setAccessibleName(QStringLiteral("正解率の推移"));
  chart_->setAccessibleDescription(QStringLiteral("問題集ごとの正解率の折れ線グラフ"));
  ui_->ButtonAnswers->setAccessibleName(ui_->ButtonAnswers->text());
  ui_->ButtonAnswers->setAccessibleDescription(
      QStringLiteral("選んだ結果の解答を一問ずつ表示します"));
}

// Defined here, where ui_LearnerHistoryWindow.h is included: the header only declares the Ui
// class, and unique_ptr needs the full type to delete it.
LearnerHistoryWindow::~LearnerHistoryWindow() = default;

void LearnerHistoryWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, as when a minimised window is restored; the
  // lists are not read again for those.
  if (event->spontaneous()) return;
  if (!centred_) {
    centred_ = true;
    Look::centreOnScreen(this);
  }
  fillUserList();
  // fillUserList blocks the combo box's signals, so the chosen user has to be shown by an explicit
  // call.
  showUser();
}

// Makes a new ReportData at each showing and keeps the user chosen before, matched by name. When
// the names cannot be read the list ends up empty, and showUser then copes with a count of 0.
void LearnerHistoryWindow::fillUserList() {
  const QString previous = ui_->ComboUser->currentText();
  QStringList names;
  data_ = std::make_unique<ReportData>(ctx_);
  guarded(ctx_.dialogs(), this, [&] { names = data_->userNames(); });
  // Clearing and refilling the box change its index, and each change would otherwise run showUser
  // halfway through.
  const QSignalBlocker blocker(ui_->ComboUser);
  ui_->ComboUser->clear();
  ui_->ComboUser->addItems(names);
  // A name no longer listed gives -1, which becomes 0, the first user; a previous name found third
  // gives 2.
  ui_->ComboUser->setCurrentIndex(std::max(0, int(names.indexOf(previous))));
}

void LearnerHistoryWindow::showUser() {
  const QString user = ui_->ComboUser->currentText();
  setWindowTitle(user.isEmpty() ? kHistoryCaption : kHistoryCaption + QStringLiteral(": ") + user);
  model_->close();
  guarded(ctx_.dialogs(), this, [&] {
    // Leaves only the lambda: drawChart below still runs, so a chart of an earlier learner does
    // not stay on screen.
    if (ui_->ComboUser->count() == 0) return;
    if (data_ && data_->onServer()) {
      // Server rows are handed to the model complete, whereas the local query below is opened and
      // fetched in steps.
      model_->showRows(ReportData::userResultColumns(), data_->userResults(user));
      return;
    }
    results_.DatabaseName = QDir::cleanPath(ctx_.exeFolder());
    results_.setParamText(ReportQueries::kUserNameParam, user);
    model_->open();
    // The chart needs every result; a learner has hundreds, not millions.
    while (model_->canFetchMore({})) model_->fetchMore({});
  });
  // Outside the guarded block, so that the chart is rebuilt after a failed read too.
  drawChart();
}

// Rebuilds lines_ and the whole chart from the model's rows. Columns are found by field name, so
// their order in the grid may change without touching this; with no rate column no row is read and
// the chart stays empty.
void LearnerHistoryWindow::drawChart() {
  lines_.clear();
  int dateColumn = -1, bookColumn = -1, rateColumn = -1;
  for (int c = 0; c < model_->columnCount(); ++c) {
    const QString field = model_->column(c).field;
    if (field == Col::EDate) dateColumn = c;
    if (field == Col::BookName) bookColumn = c;
    if (field == Col::Rate) rateColumn = c;
  }
  QDateTime first, last;
  for (int r = 0; r < model_->rowCount() && rateColumn >= 0; ++r) {
    const QDateTime when = asTime(model_->data(model_->index(r, dateColumn), Qt::EditRole));
    // Without a valid time the point has no place on the axis; the row is left out of the chart
    // only.
    if (!when.isValid()) continue;
    const QString book = model_->data(model_->index(r, bookColumn), Qt::EditRole).toString();
    const double rate = model_->data(model_->index(r, rateColumn), Qt::EditRole).toDouble();
    // The map is sorted by book name, which fixes the order of the lines and the legend. Points
    // keep the order of the rows, so each line runs through time only as long as the rows come
    // oldest first.
    lines_[book].append(QPointF(double(when.toMSecsSinceEpoch()), rate));
    if (!first.isValid() || when < first) first = when;
    if (!last.isValid() || when > last) last = when;
  }

  auto* chart = new QChart;
  chart->setFont(Look::font(12));
  chart->legend()->setFont(Look::font(12));
  auto* timeAxis = new QDateTimeAxis;
  timeAxis->setFormat(QStringLiteral("yyyy/MM/dd"));
  timeAxis->setTitleText(QStringLiteral("実施日"));
  auto* rateAxis = new QValueAxis;
  rateAxis->setRange(0, 100);
  rateAxis->setLabelFormat(QStringLiteral("%d"));
  rateAxis->setTitleText(QStringLiteral("正解率(%)"));
  chart->addAxis(timeAxis, Qt::AlignBottom);
  chart->addAxis(rateAxis, Qt::AlignLeft);
  for (auto it = lines_.cbegin(); it != lines_.cend(); ++it) {
    auto* series = new QLineSeries;
    series->setName(it.key());
    // A book with a single result has no line to draw; its point is all that shows.
    series->setPointsVisible(true);
    series->append(it.value());
    // The series must be in the chart before its axes are attached, and the axes were added above
    // for the same reason.
    chart->addSeries(series);
    series->attachAxis(timeAxis);
    series->attachAxis(rateAxis);
  }
  if (first.isValid()) {
    // One result, or all on one moment: a day either side keeps the axis wide.
    if (first == last) {
      // A single result on 10 May at noon gives an axis from 9 May to 11 May. That is 2 days, so
      // the format below shows the time as well.
      first = first.addDays(-1);
      last = last.addDays(1);
    }
    timeAxis->setRange(first, last);
    // Results of a few days apart are told apart by their time as well.
    if (first.daysTo(last) < 5) timeAxis->setFormat(QStringLiteral("MM/dd HH:mm"));
  }
  // setChart hands the previous chart back to the caller, so it is deleted here, after the view
  // has let go of it; its series and axes go with it.
  QChart* old = chart_->chart();
  chart_->setChart(chart);
  delete old;
}

// Reads the row by field name through Qt::EditRole, as drawChart does, to get values and not
// formatted text. A field without a column keeps the default of ResultKey.
ResultKey LearnerHistoryWindow::resultAt(int row) const {
  ResultKey key;
  for (int c = 0; c < model_->columnCount(); ++c) {
    const QString field = model_->column(c).field;
    const QVariant value = model_->data(model_->index(row, c), Qt::EditRole);
    if (field == Col::UserID) key.userId = value.toLongLong();
    if (field == Col::EDate) key.when = asTime(value);
    if (field == Col::BookName) key.bookName = value.toString();
    if (field == Col::Rate) key.rate = value.toDouble();
  }
  return key;
}

void LearnerHistoryWindow::showAnswers() {
  const QModelIndex current = ui_->GridResults->currentIndex();
  // The button can be pressed while no row is current, as with an empty list.
  if (!current.isValid()) return;
  const ResultKey result = resultAt(current.row());
  AnswerRecords::QuizAnswers answers;
  if (!guarded(ctx_.dialogs(), this, [&] {
        if (!data_) data_ = std::make_unique<ReportData>(ctx_);
        answers = data_->quizAnswers(result);
      }))
    return;
  // A result can exist without its answers; this is told apart from a failed read, which has
  // already returned above.
  if (!answers.kept) {
    Boxes::notice(ctx_.dialogs(), this, kHistoryCaption,
                  QStringLiteral("この結果の解答は記録されていません。"));
    return;
  }
  // Made at the first use and then reused; as a child of this window it is deleted with it.
  if (!answers_)
    answers_ = new QuizAnswersWindow(
        ctx_.dialogs(), WriteTarget(ctx_.exeFolder(), ctx_.settings().filePath()), this);
  answers_->showAnswers(ui_->ComboUser->currentText(), result, answers.answers);
  answers_->exec();
}

ReportSheet LearnerHistoryWindow::sheet() {
  // Only the date gets a text of its own for files, from fileTime, where the grid uses resultTime.
  const auto fileFormat = [this](int column, const QVariant& value) -> std::optional<QString> {
    if (model_->column(column).field != Col::EDate) return std::nullopt;
    return ReportFormat::fileTime(asTime(value));
  };
  ReportSheet sheet = ReportSheet::fromView(
      ui_->GridResults, kHistoryCaption,
      QStringLiteral("ユーザー: ") + ui_->ComboUser->currentText(), {}, fileFormat);
  // With no points drawn the sheet goes out without a figure.
  if (!lines_.isEmpty()) {
    // Drawn at twice the size it has on the screen, so it prints sharp.
    QImage chart(chart_->size() * 2, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is painted on it.
    chart.fill(Qt::white);
    QPainter painter(&chart);
    painter.setRenderHint(QPainter::Antialiasing);
    chart_->render(&painter, QRectF(chart.rect()), chart_->viewport()->rect());
    painter.end();
    sheet.figure = chart;
  }
  return sheet;
}
