#pragma once

#include <QDialog>
#include <QMap>
#include <QPointF>
#include <memory>

#include "RecordedAnswers.h"
#include "ReportOutput.h"
#include "TQuery.h"

class AppContext;
class QChartView;
class QueryModel;
class QuizAnswersWindow;
namespace Ui {
class LearnerHistoryWindow;
}

// A learner's history: choose a user, see every result with its date, book
// and rate (oldest first) and a line chart of the rate over time, one line
// per book. "解答を見る..." (or a double click) shows the chosen result's
// answers question by question.
class LearnerHistoryWindow : public QDialog {
  Q_OBJECT

 public:
  explicit LearnerHistoryWindow(AppContext& ctx, QWidget* parent = nullptr);
  ~LearnerHistoryWindow() override;

  // The chart's lines: per book, (time in ms since the epoch, rate).
  const QMap<QString, QList<QPointF>>& chartLines() const { return lines_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillUserList();
  void showUser();
  void drawChart();
  void showAnswers();
  ResultKey resultAt(int row) const;
  ReportSheet sheet();

  AppContext& ctx_;
  std::unique_ptr<Ui::LearnerHistoryWindow> ui_;
  TQuery results_;
  QueryModel* model_ = nullptr;
  QChartView* chart_ = nullptr;
  QuizAnswersWindow* answers_ = nullptr;
  QMap<QString, QList<QPointF>> lines_;
  ReportOutput output_;
  bool centred_ = false;
};
