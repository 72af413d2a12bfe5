#pragma once

// Makes the process kill itself (SIGKILL) just before the `n`-th change
// SQLite makes to any file (a write, a truncation, a sync or a deletion),
// by putting a thin layer over SQLite's default file system. A sweep over n
// cuts a write off at every step of its commit, the steps of a commit across
// two files included. Call before SQLite opens anything.
void killBeforeFileChange(long long n);
