/*
 * A repeating timer lets a test act on a modal window whose own event loop is blocking the test
 * code. It also ends the wait: after the deadline it fails the test and closes what is open, so
 * the blocked call can return.
 */
#include "ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace ModalDriver {

void whenShown(const QString& objectName, std::function<void(QWidget*)> action, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  const QDeadlineTimer deadline(timeoutMs);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() &&
        (objectName.isEmpty() || modal->objectName() == objectName)) {
      // Stopped before the action, which may spin event loops of its own; a further tick there
      // would run the action twice.
      timer->stop();
      timer->deleteLater();
      action(modal);
      return;
    }
    if (deadline.hasExpired()) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "modal window '" << objectName.toStdString() << "' did not show";
      closeAll();
    }
  });
  timer->start();
}

void closeAll() {
  // Bounded, since a window may refuse to close or open another.
  for (int guard = 0; guard < 20; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    QApplication::processEvents();
  }
}

}  // namespace ModalDriver
