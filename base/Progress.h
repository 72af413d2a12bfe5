#pragma once

#include <QtGlobal>

// What a long operation (reading a large file, an import) tells whoever
// waits for it, and how that one stops it. The operation may run on another
// thread than the one that shows the progress: implementations are
// thread-safe.
class Progress {
 public:
  virtual ~Progress() = default;
  // `done` of `total` units of work (bytes, rows); `total` is 0 when it is
  // not known.
  virtual void advance(qint64 done, qint64 total) = 0;
  // True once the user asked to stop. The operation then ends by throwing
  // StoreError with StoreCause::Cancelled, having written nothing.
  virtual bool cancelled() const = 0;
};

// A Progress that reports nowhere and never stops: the command line and
// callers that do not show progress.
class NoProgress final : public Progress {
 public:
  void advance(qint64, qint64) override {}
  bool cancelled() const override { return false; }
};
