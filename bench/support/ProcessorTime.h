#pragma once

#include <QtGlobal>

// Processor time (user and system) from Linux's /proc, in milliseconds.
namespace ProcessorTime {

// What process `pid` has used itself (its main thread's time to the
// nanosecond, from the scheduler's figures, where Linux gives them); with
// `reaped`, also what its children that have ended and been waited for
// used (to the clock tick, 10 ms, in all). 0 when it cannot be read.
double ofProcess(qint64 pid, bool reaped = false);

// What a server of many processes has used since its main process started:
// the main process, its children that ended (a PostgreSQL server process
// per connection), and those still running. 0 when it cannot be read.
double ofProcessTree(qint64 pid);

// What this process has used, all its threads together.
double own();

// What the calling thread has used.
double ownThread();

}  // namespace ProcessorTime
