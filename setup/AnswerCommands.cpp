#include "AnswerCommands.h"

#include "AnswerSorting.h"
#include "Progress.h"
#include "TSession.h"

namespace AnswerCommands {

namespace {

// Prints each tenth of the rows as it is reached, so that a long run shows
// that it moves without filling the screen.
class PrintedProgress final : public Progress {
 public:
  explicit PrintedProgress(std::ostream& out) : out_(out) {}
  void advance(qint64 done, qint64 total) override {
    const int tenth = total > 0 ? int(done * 10 / total) : 0;
    if (tenth == lastTenth_ && done != total) return;
    lastTenth_ = tenth;
    out_ << (phase_ == 0 ? "並べ替え (行): " : "書き戻し (ページ): ") << done << " / " << total
         << std::endl;
    if (done == total) ++phase_;
  }
  bool cancelled() const override { return false; }

 private:
  std::ostream& out_;
  int lastTenth_ = -1;
  int phase_ = 0;  // the rows sorted, then the pages copied over the table
};

}  // namespace

void sortAnswers(const QString& folder, std::ostream& out) {
  TSession session;
  PrintedProgress progress(out);
  const qint64 rows = AnswerSorting::sortByBook(folder, session, progress);
  if (rows == 0)
    out << "並べ替える解答はありません" << std::endl;
  else
    out << "解答 " << rows << " 行を問題集ごとに並べ替えました" << std::endl;
}

}  // namespace AnswerCommands
