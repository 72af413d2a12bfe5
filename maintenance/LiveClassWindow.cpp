/*
 * Shows how a class is answering one published book, as a table of learners and a bar chart per
 * question. listen replaces the LiveClassListener for the chosen book and start time; its signals
 * then lead to showState and showConnection, which read the listener's current state afresh, so
 * the window keeps no answers of its own. Showing the window starts the listening and hiding it
 * ends it. Without a listener, as when no book is published, the table and chart are drawn empty.
 */
#include "LiveClassWindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QHeaderView>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolTip>
#include <QValueAxis>
#include <QtCharts/QChartView>

#include "AppContext.h"
#include "ClassroomClient.h"
#include "CurrentBook.h"
#include "Guarded.h"
#include "LiveClassListener.h"
#include "LiveLearnersModel.h"
#include "Look.h"
#include "ReportFormat.h"
#include "Settings.h"
#include "TeacherServer.h"
#include "ui_LiveClassWindow.h"

namespace {

const QString kLiveCaption = QStringLiteral("授業の様子");

}  // namespace

LiveClassWindow::LiveClassWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ui_(std::make_unique<Ui::LiveClassWindow>()),
      output_(
          ctx.dialogs(), this, [this] { return sheet(); },
          WriteTarget(ctx.exeFolder(), ctx.settings().filePath())) {
  ui_->setupUi(this);
  Look::setFont(this, 12);
  model_ = new LiveLearnersModel(this);
  ui_->GridLearners->setModel(model_);
  ui_->GridLearners->horizontalHeader()->setStretchLastSection(true);
  ui_->GridLearners->verticalHeader()->hide();

  chart_ = new QChartView(ui_->ChartPlace);
  chart_->setObjectName(QStringLiteral("ChartQuestions"));
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumHeight(240);
  ui_->layoutChart->addWidget(chart_);

  // Only set up here; showEvent starts it and hideEvent stops it, so a hidden window does no work
  // each second.
  ageing_.setInterval(1000);
  connect(&ageing_, &QTimer::timeout, this, &LiveClassWindow::showLearners);
  // Starting a running timer begins its wait again: changes at 0, 200 and 400 ms lead to one call
  // of listen, at about 900 ms.
  restart_.setSingleShot(true);
  restart_.setInterval(500);
  connect(&restart_, &QTimer::timeout, this, &LiveClassWindow::listen);

  connect(ui_->ComboBook, &QComboBox::currentIndexChanged, this, &LiveClassWindow::listen);
  connect(ui_->EditStart, &QDateTimeEdit::dateTimeChanged, this, [this] { restart_.start(); });
  // The idle limit is applied when the rows are made, so a change needs only new rows and no new
  // connection.
  connect(ui_->SpinIdle, &QSpinBox::valueChanged, this, &LiveClassWindow::showLearners);
  connect(ui_->ButtonClose, &QPushButton::clicked, this, &QDialog::close);
  output_.attach(ui_->ButtonCsv, ui_->ButtonPrint);

  // What a screen reader says of each control.
  setAccessibleDescription(QStringLiteral("出題中のクラスの様子を、解答のたびに表示します"));
  ui_->ComboBook->setAccessibleName(ui_->LabelBook->text());
  ui_->ComboBook->setAccessibleDescription(QStringLiteral("様子を見る公開済みの問題集"));
  ui_->EditStart->setAccessibleName(ui_->LabelStart->text());
  ui_->EditStart->setAccessibleDescription(
      QStringLiteral("この時刻より後に始めた出題だけを表示します"));
  ui_->SpinIdle->setAccessibleName(ui_->LabelIdle->text());
  ui_->SpinIdle->setAccessibleDescription(
      QStringLiteral("この秒数より長く解答していない人の行に色を付けます"));
  ui_->GridLearners->setAccessibleName(QStringLiteral("解答中の人の一覧"));
  ui_->GridLearners->setAccessibleDescription(
      QStringLiteral("名前、進んだ問題、正解数、終了、正解率、最後の解答からの秒数"));
  chart_->setAccessibleName(QStringLiteral("問題ごとの解答"));
  chart_->setAccessibleDescription(
      QStringLiteral("問題ごとに、正解と二つの誤答がそれぞれ選ばれた回数の棒グラフ"));
  ui_->LabelBanner->setAccessibleName(QStringLiteral("接続の状態"));
}

// Defined here, where the Ui class and LiveClassListener are complete types, which their
// unique_ptr members need for deletion.
LiveClassWindow::~LiveClassWindow() = default;

void LiveClassWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // An event from the window system, as on restoring a minimised window, must not reset the start
  // time or drop the running listener.
  if (event->spontaneous()) return;
  if (!centred_) {
    centred_ = true;
    Look::centreOnScreen(this);
  }
  {
    // Setting the time would otherwise start restart_, and half a second later listen would
    // replace the listener just made.
    const QSignalBlocker blocker(ui_->EditStart);
    ui_->EditStart->setDateTime(QDateTime::currentDateTime());
  }
  fillBookList();
  // Called explicitly because fillBookList blocks the signal that would lead here. It comes after
  // the start time and the book are set, as it reads both.
  listen();
  ageing_.start();
}

void LiveClassWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Minimising is such a hide; the window goes on listening through it.
  if (event->spontaneous()) return;
  // A closed window listens no more.
  ageing_.stop();
  // A restart still waiting would otherwise make a new listener for a window already hidden.
  restart_.stop();
  listener_.reset();
}

// Asks the server for the published books at each showing. When that fails no names are added or
// chosen, and listen then runs without a listener.
void LiveClassWindow::fillBookList() {
  const QString previous = ui_->ComboBook->currentText();
  QStringList names;
  guarded(ctx_.dialogs(), this, [&] {
    for (const Classroom::PublishedBook& book :
         ClassroomClient(TeacherServer::connectionOf(ctx_.settings())).listBooks())
      names.append(book.name);
  });
  // Refilling changes the index, and each change would start a listener for a book that is chosen
  // only in passing.
  const QSignalBlocker blocker(ui_->ComboBook);
  ui_->ComboBook->clear();
  ui_->ComboBook->addItems(names);
  // The book last shown, else the current book when it is published.
  qsizetype index = names.indexOf(previous);
  if (index < 0) index = names.indexOf(ctx_.book().name());
  // With neither book in the list the index is -1, which becomes 0, the first book.
  ui_->ComboBook->setCurrentIndex(std::max<int>(0, static_cast<int>(index)));
}

// Starts over for the book and start time now on the form; a listener gets both when it is made,
// so a change of either needs a new one.
void LiveClassWindow::listen() {
  // The start time is read below in any case, so a restart still waiting would only repeat this.
  restart_.stop();
  // The old listener goes before the new one is made, so its signals can no longer bring in the
  // former book's answers.
  listener_.reset();
  const QString book = ui_->ComboBook->currentText();
  setWindowTitle(book.isEmpty() ? kLiveCaption : kLiveCaption + QStringLiteral(": ") + book);
  if (!book.isEmpty()) {
    listener_ = std::make_unique<LiveClassListener>(TeacherServer::connectionOf(ctx_.settings()),
                                                    book, ui_->EditStart->dateTime());
    // The listener gathers the answers of a moment into one change.
    connect(listener_.get(), &LiveClassListener::changed, this, &LiveClassWindow::showState);
    connect(listener_.get(), &LiveClassListener::connectionChanged, this,
            &LiveClassWindow::showConnection);
    // Started only once the signals are connected, so that the first change is not missed.
    listener_->start();
  }
  // Both are called without waiting for a signal: this clears the former book's banner, table and
  // chart at once, even when no listener was made.
  showConnection();
  showState();
}

void LiveClassWindow::showConnection() {
  // Having no listener does not count as a lost connection, so the banner stays hidden when no
  // book is chosen.
  const bool lost = listener_ && !listener_->connected();
  ui_->LabelBanner->setVisible(lost);
  if (lost)
    ui_->LabelBanner->setText(
        QStringLiteral("教室のサーバーとの接続が切れました。つなぎ直しています。つながると、"
                       "その間の解答も表示します。\n%1")
            .arg(listener_->problem()));
}

void LiveClassWindow::showState() {
  showLearners();
  drawChart();
}

// Runs on each change, on each tick of ageing_ and when the idle limit is altered. The time passed
// in is the listener's serverNow and not this computer's clock.
void LiveClassWindow::showLearners() {
  model_->setRows(listener_
                      ? listener_->state().learners(listener_->serverNow(), ui_->SpinIdle->value())
                      : QList<Live::LearnerRow>());
}

void LiveClassWindow::drawChart() {
  // Taken once, so that the bars, the labels and the tooltips below all describe the same moment.
  const QList<Live::QuestionRow> questions =
      listener_ ? listener_->state().questions() : QList<Live::QuestionRow>();
  auto* right = new QBarSet(QStringLiteral("正解"));
  auto* mistake1 = new QBarSet(QStringLiteral("誤答1"));
  auto* mistake2 = new QBarSet(QStringLiteral("誤答2"));
  QStringList categories;
  int most = 0;
  for (qsizetype i = 0; i < questions.size(); ++i) {
    const Live::QuestionRow& q = questions[i];
    *right << q.right;
    *mistake1 << q.mistake1Chosen;
    *mistake2 << q.mistake2Chosen;
    // There may be no percentage, and the label is then the number alone. A first question at 66.7
    // percent is labelled 問1 with 67% under it.
    const auto percent = q.rightPercent();
    categories.append(percent ? QStringLiteral("問%1\n%2%").arg(i + 1).arg(qRound(*percent))
                              : QStringLiteral("問%1").arg(i + 1));
    // The tallest single bar, not the sum of the three, since the bars stand side by side.
    most = std::max({most, q.right, q.mistake1Chosen, q.mistake2Chosen});
  }
  auto* series = new QBarSeries;
  series->append({right, mistake1, mistake2});
  // The question and the wrong answer under the pointer.
  const auto explain = [this, questions](QBarSet* set, int which) {
    // The questions are captured by value: a bar's index then still fits its text after the
    // listener has moved on or been replaced.
    return [this, questions, set, which](bool status, int index) {
      // The signal also comes when the pointer leaves a bar, with status false.
      if (!status || index < 0 || index >= questions.size()) return;
      const Live::QuestionRow& q = questions[index];
      QString text = q.question;
      if (which == 1) text += QStringLiteral("\n誤答1: ") + q.mistake1;
      if (which == 2) text += QStringLiteral("\n誤答2: ") + q.mistake2;
      text += QStringLiteral("\n%1 回").arg(set->at(index));
      QToolTip::showText(QCursor::pos(), text, chart_);
    };
  };
  connect(right, &QBarSet::hovered, this, explain(right, 0));
  connect(mistake1, &QBarSet::hovered, this, explain(mistake1, 1));
  connect(mistake2, &QBarSet::hovered, this, explain(mistake2, 2));

  auto* chart = new QChart;
  chart->setFont(Look::font(12));
  chart->legend()->setFont(Look::font(12));
  chart->addSeries(series);
  auto* questionAxis = new QBarCategoryAxis;
  questionAxis->append(categories);
  auto* countAxis = new QValueAxis;
  // With no answers yet the range would be 0 to 0, so the axis reaches at least 1; with a tallest
  // bar of 7 it ends at 7.
  countAxis->setRange(0, std::max(1, most));
  countAxis->setLabelFormat(QStringLiteral("%d"));
  countAxis->setTitleText(QStringLiteral("選ばれた回数"));
  chart->addAxis(questionAxis, Qt::AlignBottom);
  chart->addAxis(countAxis, Qt::AlignLeft);
  // The axes can be attached only now that both they and the series belong to the chart.
  series->attachAxis(questionAxis);
  series->attachAxis(countAxis);
  QChart* old = chart_->chart();
  chart_->setChart(chart);
  // The view gives up the previous chart on setChart. Deleting it also removes its bar sets, and
  // with them their hover connections.
  delete old;
}

ReportSheet LiveClassWindow::sheet() {
  // Brings the table and the chart up to the moment of output, so that both parts of the sheet
  // agree.
  showState();
  QStringList notes{QStringLiteral("開始時刻: ") +
                    ReportFormat::resultTime(ui_->EditStart->dateTime())};
  if (listener_ && !listener_->connected())
    notes.append(QStringLiteral("サーバーとの接続が切れている間の表示です"));
  ReportSheet sheet =
      ReportSheet::fromView(ui_->GridLearners, kLiveCaption,
                            QStringLiteral("問題集: ") + ui_->ComboBook->currentText(), notes);
  // Drawn at twice the size it has on the screen, so it prints sharp.
  QImage chart(chart_->size() * 2, QImage::Format_RGB32);
  // The image starts with undefined pixels, and whatever the chart does not cover must come out
  // white.
  chart.fill(Qt::white);
  QPainter painter(&chart);
  painter.setRenderHint(QPainter::Antialiasing);
  chart_->render(&painter, QRectF(chart.rect()), chart_->viewport()->rect());
  // Painting is ended before the image is handed to the sheet.
  painter.end();
  sheet.figure = chart;
  return sheet;
}
