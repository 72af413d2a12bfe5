#pragma once

#include <QString>
#include <functional>

class QWidget;

// Acts on a modal window once it is up. Call before the click that opens it:
//   ModalDriver::whenShown("FormQ", [&](QWidget* w) { ... });
//   QTest::mouseClick(startButton, Qt::LeftButton);
// The action runs inside the window's own modal loop. When no such window
// shows up within `timeoutMs`, the test fails. An empty name matches any modal
// window.
namespace ModalDriver {

void whenShown(const QString& objectName, std::function<void(QWidget*)> action,
               int timeoutMs = 5000);

// Closes every modal window still open (cleanup after a failed test).
void closeAll();

}  // namespace ModalDriver
