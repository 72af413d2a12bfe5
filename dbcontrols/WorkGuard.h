#pragma once

#include <functional>

// Runs one piece of work that may throw StoreError and reports a failure to
// the user; returns false when the work ended by an error. Data-bound
// controls and models run every table operation through the guard their
// window hands them, since no exception may cross a Qt frame.
using WorkGuard = std::function<bool(const std::function<void()>& work)>;
