#pragma once

#include <QString>
#include <functional>
#include <iostream>

// How a command of korubera-setup ended, and the one place its errors are
// printed: by the executable for its own commands, by a module for its.
enum class CommandOutcome {
  Done,
  Failed,        // the error is printed on standard error
  BadArguments,  // the caller shows the usage
};

// Runs `command`, which returns false when its arguments do not fit. A
// StoreError (or any other exception) is printed as "korubera-setup: …".
CommandOutcome runCommand(const std::function<bool()>& command);

// Prints `line` and a line break on `out`, or on standard output.
inline void printLine(std::ostream& out, const QString& line) { out << line.toStdString() << '\n'; }
inline void printLine(const QString& line) { printLine(std::cout, line); }
