#pragma once

#include <QString>

#include "Dialogs.h"

class QWidget;

// The program's message boxes, each built here and nowhere else.
namespace Boxes {

inline const QString kAppTitle = QStringLiteral("コルベラ");

// Beep, then the error icon, caption "エラー", one "OK".
void error(Dialogs& dialogs, QWidget* parent, const QString& text);

// Question icon, caption "確認", "はい(&Y)" and "いいえ(&N)" (also Esc and the
// close box); `defaultButton` is the one Enter presses, "はい(&Y)" unless a
// hasty Enter must not do what is asked. True when the answer is "はい(&Y)".
bool question(Dialogs& dialogs, QWidget* parent, const QString& text,
              BoxButton defaultButton = BoxButton::Yes);

// How an error no handler catches reaches the user: stop icon, caption
// "コルベラ", one "OK", the message with "." appended when its last
// character sorts after ".".
void exception(Dialogs& dialogs, QWidget* parent, const QString& message);
QString exceptionText(const QString& message);

// A plain notice: no icon, one "OK".
void notice(Dialogs& dialogs, QWidget* parent, const QString& caption, const QString& text);

// Question icon, caption "確認", "OK" (default) and "キャンセル" (also Esc and
// the close box). True when the answer is "OK".
bool confirm(Dialogs& dialogs, QWidget* parent, const QString& text);

}  // namespace Boxes
