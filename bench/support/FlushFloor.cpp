/*
 * Times small durable writes in a folder in two ways, first with a loop of its own and then with
 * pg_test_fsync, one after the other so that they do not compete for the disk. measure() turns the
 * loop's times into percentiles, adds the tool's figure and prints them together.
 */
#include "FlushFloor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace FlushFloor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kBlock = 8192;
// A WAL segment's size: the writes go round inside it.
constexpr qint64 kSegment = qint64(16) << 20;

// The index is capped, so 1.0 gives the maximum. An even count takes the upper middle value: {1,
// 2, 3, 4} gives 3 at 0.5.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// 8 KiB writes over a preallocated, synced file, each made durable by
// fdatasync, for `seconds`.
std::vector<double> ownFlushes(const QString& folder, int seconds) {
  const QByteArray path = QDir(folder).filePath(QStringLiteral("flush-floor.tmp")).toLocal8Bit();
  std::vector<double> ms;
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::perror(path.constData());
    return ms;
  }
  std::vector<char> block(kBlock, 'x');
  bool ok = true;
  for (qint64 at = 0; ok && at < kSegment; at += kBlock)
    ok = ::pwrite(fd, block.data(), kBlock, at) == kBlock;
  // Makes the file's size and blocks durable before the timing starts, so the timed fdatasync
  // calls do not pay for the file's growth.
  ok = ok && ::fsync(fd) == 0;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  // The last block starts at 16,769,024; adding 8,192 reaches the segment size, and the remainder
  // brings the offset back to 0.
  for (qint64 at = 0; ok && Clock::now() < end; at = (at + kBlock) % kSegment) {
    const auto start = Clock::now();
    ok = ::pwrite(fd, block.data(), kBlock, at) == kBlock && ::fdatasync(fd) == 0;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // Reported before close and unlink, which could overwrite errno.
  if (!ok) std::perror("flush floor");
  ::close(fd);
  ::unlink(path.constData());
  return ms;
}

// pg_test_fsync's fdatasync figure for one 8 kB write, in ms; -1 when it
// could not be had.
double pgTestFsync(const QString& folder, int seconds) {
  QProcess tool;
  tool.start(QStringLiteral("/usr/lib/postgresql/15/bin/pg_test_fsync"),
             {QStringLiteral("-f"), QDir(folder).filePath(QStringLiteral("pg_test_fsync.tmp")),
              QStringLiteral("-s"), QString::number(seconds)});
  if (!tool.waitForFinished(120'000) || tool.exitCode() != 0) {
    std::fprintf(stderr, "pg_test_fsync did not run: %s\n", qPrintable(tool.errorString()));
    return -1;
  }
  const QString output = QString::fromLocal8Bit(tool.readAllStandardOutput());
  // The first section compares the sync methods on one 8kB write.
  const QRegularExpression line(
      QStringLiteral(R"(^\s+fdatasync\s+([\d.]+) ops/sec\s+(\d+) usecs/op)"),
      QRegularExpression::MultilineOption);
  // The same label appears again in later sections, but match() returns the first hit, which
  // belongs to the single-write section. The multiline option lets ^ match at the start of any
  // line.
  const QRegularExpressionMatch match = line.match(output);
  if (!match.hasMatch()) {
    std::fprintf(stderr, "pg_test_fsync said:\n%s\n", qPrintable(output));
    return -1;
  }
  // The second group is microseconds per operation: 125 becomes 0.125 ms.
  return match.captured(2).toDouble() / 1000.0;
}

}  // namespace

Figures measure(const QString& folder, int seconds) {
  Figures figures;
  const std::vector<double> ms = ownFlushes(folder, seconds);
  figures.flushes = static_cast<int>(ms.size());
  figures.medianMs = percentile(ms, 0.5);
  figures.p99Ms = percentile(ms, 0.99);
  figures.maxMs = percentile(ms, 1.0);
  // pg_test_fsync runs each of its dozen tests this long.
  figures.pgTestFsyncMs = pgTestFsync(folder, std::max(1, seconds / 2));
  std::printf(
      "disk flush floor (8 KiB write + fdatasync, %d flushes): median %7.3f ms  p99 %7.3f ms  "
      "max %8.3f ms\npg_test_fsync, one 8kB write, fdatasync: %7.3f ms per flush\n",
      figures.flushes, figures.medianMs, figures.p99Ms, figures.maxMs, figures.pgTestFsyncMs);
  std::fflush(stdout);
  return figures;
}

}  // namespace FlushFloor
