#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <optional>

#include "Dialogs.h"

// Platform dialogs for tests: answers from a script and records every request.
// A box with a single button needs no scripted answer; any other unscripted
// request fails the test and is answered as if cancelled.
class ScriptedDialogs : public Dialogs {
 public:
  struct Asked {
    enum Kind { Message, OpenFile, SaveFile, Input, Print } kind;
    MessageRequest message;
    FileRequest file;
    InputRequest input;
  };

  void answerMessage(BoxButton button) { messageAnswers_.enqueue(button); }
  void answerOpenFile(std::optional<QString> path) { openAnswers_.enqueue(path); }
  // `filter`: the index of the filter entry chosen with the file.
  void answerSaveFile(std::optional<QString> path, int filter = 0) {
    saveAnswers_.enqueue(path);
    saveFilters_.enqueue(filter);
  }
  void answerInput(std::optional<QString> text) { inputAnswers_.enqueue(text); }
  // A print request answered by printing into the PDF file `pdfPath`;
  // nothing: cancelled.
  void answerPrint(std::optional<QString> pdfPath) { printAnswers_.enqueue(pdfPath); }

  const QList<Asked>& asked() const { return asked_; }
  QList<MessageRequest> messages() const;
  // Texts of the message boxes shown so far.
  QStringList messageTexts() const;
  void clear() { asked_.clear(); }
  // True when every scripted answer has been used.
  bool scriptUsedUp() const;

  BoxButton message(QWidget* parent, const MessageRequest& request) override;
  std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> input(QWidget* parent, const InputRequest& request) override;
  bool print(QWidget* parent, QPrinter& printer) override;

 private:
  QList<Asked> asked_;
  QQueue<BoxButton> messageAnswers_;
  QQueue<std::optional<QString>> openAnswers_;
  QQueue<std::optional<QString>> saveAnswers_;
  QQueue<int> saveFilters_;
  QQueue<std::optional<QString>> inputAnswers_;
  QQueue<std::optional<QString>> printAnswers_;
};
