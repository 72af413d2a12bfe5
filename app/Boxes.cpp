/*
 * Fills in a MessageRequest for each kind of box and passes it to the Dialogs interface, which
 * returns the button that was chosen. Fields left unset keep the defaults of MessageRequest, so
 * notice() sets only its two texts. The two asking functions reduce the answer to a bool.
 */
#include "Boxes.h"

namespace Boxes {

void error(Dialogs& dialogs, QWidget* parent, const QString& text) {
  MessageRequest request;
  request.caption = QStringLiteral("エラー");
  request.text = text;
  request.icon = BoxIcon::Error;
  request.beep = true;
  dialogs.message(parent, request);
}

bool question(Dialogs& dialogs, QWidget* parent, const QString& text, BoxButton defaultButton) {
  MessageRequest request;
  request.caption = QStringLiteral("確認");
  request.text = text;
  request.icon = BoxIcon::Question;
  request.buttons = {BoxButton::Yes, BoxButton::No};
  request.defaultButton = defaultButton;
  request.escapeButton = BoxButton::No;
  return dialogs.message(parent, request) == BoxButton::Yes;
}

QString exceptionText(const QString& message) {
  // "失敗" becomes "失敗.", while "Failed!" stays as it is because "!" sorts before ".". The empty
  // check comes first because back() needs a character.
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void exception(Dialogs& dialogs, QWidget* parent, const QString& message) {
  MessageRequest request;
  request.caption = kAppTitle;
  request.text = exceptionText(message);
  request.icon = BoxIcon::Stop;
  dialogs.message(parent, request);
}

void notice(Dialogs& dialogs, QWidget* parent, const QString& caption, const QString& text) {
  MessageRequest request;
  request.caption = caption;
  request.text = text;
  dialogs.message(parent, request);
}

bool confirm(Dialogs& dialogs, QWidget* parent, const QString& text) {
  MessageRequest request;
  request.caption = QStringLiteral("確認");
  request.text = text;
  request.icon = BoxIcon::Question;
  request.buttons = {BoxButton::Ok, BoxButton::Cancel};
  request.defaultButton = BoxButton::Ok;
  // With the request's default, Ok, Esc would count as consent.
  request.escapeButton = BoxButton::Cancel;
  return dialogs.message(parent, request) == BoxButton::Ok;
}

}  // namespace Boxes
