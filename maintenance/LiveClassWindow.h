#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "ReportOutput.h"

class AppContext;
class LiveClassListener;
class LiveLearnersModel;
class QChartView;
namespace Ui {
class LiveClassWindow;
}

// "授業の様子": a published book's class while it takes the quiz, live. One
// row per learner who started a quiz of the book since "開始時刻" (by
// default when the window opened), a bar chart per question of how often
// the right answer and each wrong answer were chosen, and a banner while
// the connection to the server is lost. What is shown comes from a
// LiveClassListener; the window asks the server nothing on a timer (a
// second's timer only ages the "seconds since the last answer").
class LiveClassWindow : public QDialog {
  Q_OBJECT

 public:
  explicit LiveClassWindow(AppContext& ctx, QWidget* parent = nullptr);
  ~LiveClassWindow() override;

  const LiveClassListener* listener() const { return listener_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void fillBookList();
  void listen();
  void showConnection();
  void showState();
  void showLearners();
  void drawChart();
  ReportSheet sheet();

  AppContext& ctx_;
  std::unique_ptr<Ui::LiveClassWindow> ui_;
  LiveLearnersModel* model_;
  QChartView* chart_ = nullptr;
  std::unique_ptr<LiveClassListener> listener_;
  QTimer ageing_;
  QTimer restart_;  // a start time being typed takes effect when typing pauses
  ReportOutput output_;
  bool centred_ = false;
};
