/*
 * Stands in for the user at each platform dialog: a request is first recorded, then answered from
 * the queue of its own kind, in the order the test scripted the answers. An empty queue adds a
 * test failure but still returns a cancelling answer, so the calling program code runs on instead
 * of waiting.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPrinter>

QList<MessageRequest> ScriptedDialogs::messages() const {
  QList<MessageRequest> result;
  for (const Asked& a : asked_)
    if (a.kind == Asked::Message) result.append(a.message);
  return result;
}

QStringList ScriptedDialogs::messageTexts() const {
  QStringList result;
  for (const MessageRequest& m : messages()) result.append(m.text);
  return result;
}

// The filter queue needs no check: it is filled and emptied in step with the save answers.
bool ScriptedDialogs::scriptUsedUp() const {
  return messageAnswers_.isEmpty() && openAnswers_.isEmpty() && saveAnswers_.isEmpty() &&
         inputAnswers_.isEmpty() && printAnswers_.isEmpty();
}

BoxButton ScriptedDialogs::message(QWidget*, const MessageRequest& request) {
  asked_.append({Asked::Message, request, {}, {}});
  // Scripted answers go first, even to a box with one button. Once an answer is queued, the next
  // box takes it, so the script must count such notices in between.
  if (!messageAnswers_.isEmpty()) return messageAnswers_.dequeue();
  if (request.buttons.size() == 1) return request.buttons.front();
  ADD_FAILURE() << "unscripted message box: " << request.text.toStdString();
  return request.escapeButton;
}

namespace {
std::optional<QString> nextOrCancel(QQueue<std::optional<QString>>& answers, const char* what) {
  if (!answers.isEmpty()) return answers.dequeue();
  ADD_FAILURE() << "unscripted " << what;
  return std::nullopt;
}
}  // namespace

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const FileRequest& request) {
  asked_.append({Asked::OpenFile, {}, request, {}});
  return nextOrCancel(openAnswers_, "open dialog");
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const FileRequest& request) {
  asked_.append({Asked::SaveFile, {}, request, {}});
  std::optional<QString> chosen = nextOrCancel(saveAnswers_, "save dialog");
  // Taken even when the save is cancelled; otherwise a later save would get this one's filter.
  const int filter = saveFilters_.isEmpty() ? 0 : saveFilters_.dequeue();
  if (request.chosenFilter) *request.chosenFilter = filter;
  // As the real save dialog does: a typed name without extension gets the
  // default suffix.
  if (chosen && !request.defaultSuffix.isEmpty() && !QFileInfo(*chosen).fileName().contains('.'))
    *chosen += QLatin1Char('.') + request.defaultSuffix;
  return chosen;
}

std::optional<QString> ScriptedDialogs::input(QWidget*, const InputRequest& request) {
  asked_.append({Asked::Input, {}, {}, request});
  return nextOrCancel(inputAnswers_, "input box");
}

bool ScriptedDialogs::print(QWidget*, QPrinter& printer) {
  asked_.append({Asked::Print, {}, {}, {}});
  // On an answer the caller's printer is redirected into the PDF file; on a cancel it stays
  // untouched.
  const std::optional<QString> pdf = nextOrCancel(printAnswers_, "print dialog");
  if (!pdf) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(*pdf);
  return true;
}
