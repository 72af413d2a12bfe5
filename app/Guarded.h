#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "Boxes.h"
#include "StoreError.h"

// Runs one event handler's work. A store error that escapes it ends the
// handler and reaches the exception box; no exception crosses a Qt frame.
// Returns false when the handler ended by an error. Resources of the handler
// are released by their destructors on the way out.
template <typename Work>
bool guarded(Dialogs& dialogs, QWidget* parent, Work&& work) {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const StoreError& error) {
    Boxes::exception(dialogs, parent, error.message());
    return false;
  } catch (const std::exception& error) {  // out of memory and the like
    Boxes::exception(dialogs, parent, QString::fromLocal8Bit(error.what()));
    return false;
  }
}

// The same guard as a function object, for the data-bound controls and models
// of a window: each piece of work they run is guarded() with `parent`.
inline std::function<bool(const std::function<void()>&)> guardFor(Dialogs& dialogs,
                                                                  QWidget* parent) {
  return [&dialogs, parent](const std::function<void()>& work) {
    return guarded(dialogs, parent, work);
  };
}
