#include "WordInput.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Cp932.h"
#include "DataFolder.h"
#include "StoreError.h"

namespace WordInput {
namespace {

// The terminal settings to put back, also when the user interrupts the prompt.
termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;

void restoreTerminal() {
  if (echoIsOff) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  echoIsOff = 0;
}

extern "C" void restoreAndResignal(int signalNumber) {
  restoreTerminal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Turns echo off on a terminal for its lifetime; the line end is still shown.
class EchoOff {
 public:
  EchoOff() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = restoreAndResignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      sigaction(signalNumber, &action, nullptr);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoIsOff = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() { restoreTerminal(); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
};

void wipe(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

QString ask(const QString& prompt) {
  // Piped input is not echoed, so the prompt gets a line of its own.
  std::cerr << prompt.toStdString() << (isatty(STDIN_FILENO) ? "" : "\n") << std::flush;
  std::string line;
  bool read = false;
  {
    EchoOff echoOff;
    read = static_cast<bool>(std::getline(std::cin, line));
  }
  if (!read) {
    std::cerr << '\n';
    throw StoreError(StoreCause::WordNotEntered, QStringLiteral("合言葉が入力されませんでした。"));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Marks in forms code page 932 lacks count as the forms the login takes.
  QString word = cp932::withCp932Forms(QString::fromStdString(line));
  wipe(line);
  return word;
}

QString askNew(const QString& prompt) {
  const QString word = ask(prompt);
  DataFolder::requireUsableWord(word);
  if (ask(QStringLiteral("もう一度入力してください: ")) != word)
    throw StoreError(StoreCause::WordsDiffer, QStringLiteral("合言葉が一致しません。"));
  return word;
}

}  // namespace WordInput
