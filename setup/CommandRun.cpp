/*
 * Turns a command's return value or exception into a CommandOutcome.
 */
#include "CommandRun.h"

#include <iostream>

#include "StoreError.h"

CommandOutcome runCommand(const std::function<bool()>& command) {
  try {
    return command() ? CommandOutcome::Done : CommandOutcome::BadArguments;
  } catch (const StoreError& error) {
    // The message goes to standard error, apart from the command's own output.
    std::cerr << "korubera-setup: " << error.message().toStdString() << '\n';
  } catch (const std::exception& error) {
    std::cerr << "korubera-setup: " << error.what() << '\n';
  }
  return CommandOutcome::Failed;
}
