// Sorts the answers of the data folder given, printing a line at each book
// copied and pausing after it, so that a test can kill it at any point.
//
// Usage: answer_sorter <data folder> <pause ms per book>
#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "AnswerSorting.h"
#include "Progress.h"
#include "StoreError.h"
#include "TSession.h"

namespace {

class PausingProgress final : public Progress {
 public:
  explicit PausingProgress(int pauseMs) : pauseMs_(pauseMs) {}
  void advance(qint64 done, qint64 total) override {
    std::printf("%lld %lld\n", static_cast<long long>(done), static_cast<long long>(total));
    std::fflush(stdout);
    QThread::msleep(pauseMs_);
  }
  bool cancelled() const override { return false; }

 private:
  int pauseMs_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3) return 2;
  PausingProgress progress(args[2].toInt());
  TSession session;
  try {
    AnswerSorting::sortByBook(args[1], session, progress);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    return 1;
  }
  std::printf("done\n");
  return 0;
}
