/*
 * Runs a program to its end and reports its exit code, wall time and processor time. Arguments and
 * environment are first laid out as the null-terminated pointer arrays posix_spawn takes. The
 * calling thread then blocks in wait4 while a second thread keeps the time limit; the two share
 * the Finished record and a flag under a mutex.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchStats.h"

extern char** environ;

namespace Spawn {
namespace {

// Variables of this process that `extra` also names are left out before its entries are added, so
// a name never appears with both its old and new value.
std::vector<QByteArray> environmentWith(const QMap<QString, QString>& extra) {
  std::vector<QByteArray> entries;
  for (char** entry = environ; *entry; ++entry) {
    const QByteArray text(*entry);
    const QString name = QString::fromLocal8Bit(text.left(text.indexOf('=')));
    if (!extra.contains(name)) entries.push_back(text);
  }
  for (auto it = extra.cbegin(); it != extra.cend(); ++it)
    entries.push_back((it.key() + QLatin1Char('=') + it.value()).toLocal8Bit());
  return entries;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged while it is used.
std::vector<char*> pointersTo(std::vector<QByteArray>& strings) {
  std::vector<char*> pointers;
  for (QByteArray& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Finished run(const Options& options) {
  std::vector<QByteArray> argStrings{options.program.toLocal8Bit()};
  for (const QString& arg : options.args) argStrings.push_back(arg.toLocal8Bit());
  std::vector<char*> argv = pointersTo(argStrings);
  std::vector<QByteArray> envStrings = environmentWith(options.env);
  std::vector<char*> envp = pointersTo(envStrings);
  const QByteArray input =
      options.stdinFile.isEmpty() ? QByteArray("/dev/null") : options.stdinFile.toLocal8Bit();

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input.constData(), O_RDONLY, 0);
  if (!options.showOutput) {
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  }

  Finished finished;
  pid_t pid = 0;
  finished.startNs = Bench::monotonicNs();
  // posix_spawn does not search PATH, so the program must be given by its path.
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    finished.endNs = Bench::monotonicNs();
    return finished;
  }

  // A watchdog kills a program that hangs (a dialog nobody answers).
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate covers a child that ends before this thread starts waiting: done is already
    // true, and wait_for returns at once without a kill.
    if (!ended.wait_for(lock, std::chrono::milliseconds(options.timeoutMs), [&] { return done; })) {
      finished.timedOut = true;
      kill(pid, SIGKILL);
    }
  });
  int status = 0;
  rusage usage{};
  // wait4 rather than waitpid, as it also hands over the resource usage of this one child. After a
  // kill by the watchdog it returns as for any other end.
  wait4(pid, &status, 0, &usage);
  finished.endNs = Bench::monotonicNs();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_one();
  // The thread uses this function's locals and may write timedOut, so it must have ended before
  // the result is returned.
  watchdog.join();
  finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  // For example, 1 s and 250000 us of user time with 50000 us of system time give 1300 ms.
  finished.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  return finished;
}

Finished runSqliteScript(const QString& sqlite3, const QString& scriptFile) {
  Options options;
  options.program = sqlite3;
  options.args = {QStringLiteral("-bail"), QStringLiteral(":memory:")};
  options.stdinFile = scriptFile;
  return run(options);
}

}  // namespace Spawn
