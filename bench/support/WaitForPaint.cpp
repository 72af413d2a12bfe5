/*
 * Waits for a widget's first paint by filtering its events and running a nested event loop, then
 * lets the events already queued be handled.
 */
#include "WaitForPaint.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

PaintWaiter::PaintWaiter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }

PaintWaiter::~PaintWaiter() {
  if (widget_) widget_->removeEventFilter(this);
}

bool PaintWaiter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    // Ends the wait once the paint and what is queued behind it are done.
    if (loop_) QTimer::singleShot(0, loop_, &QEventLoop::quit);
  }
  // The event goes on to the widget, which paints only after this filter returns; hence the quit
  // is queued, not immediate.
  return false;
}

bool PaintWaiter::wait(int timeoutMs) {
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  timeout.start(timeoutMs);
  // A paint seen since construction needs no waiting. Otherwise the loop ends by paint or timeout,
  // and only the timeout leaves painted_ false.
  if (!painted_) {
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  waitUntilIdle();
  return painted_;
}

void waitUntilIdle() {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, &QEventLoop::quit);
  loop.exec();
}
