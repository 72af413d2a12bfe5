#pragma once

#include <QObject>
#include <QPointer>

class QEventLoop;
class QWidget;

// Watches one widget for its next paint event. Made before the action that
// should lead to a paint (a show, a text change); wait() then runs the event
// loop until the paint has happened and the loop has nothing queued behind it
// (a zero-timer fired).
class PaintWaiter : public QObject {
 public:
  explicit PaintWaiter(QWidget* widget);
  ~PaintWaiter() override;

  // False when no paint came within `timeoutMs`.
  bool wait(int timeoutMs = 10000);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> widget_;
  bool painted_ = false;
  QEventLoop* loop_ = nullptr;  // the running wait, if any
};

// Runs the event loop until a zero-timer fires: everything already queued
// has been handled.
void waitUntilIdle();
