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
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    out_ << "並べ替え: " << done << " / " << total << " 行" << std::endl;
  }
  bool cancelled() const override { return false; }

 private:
  std::ostream& out_;
  int lastTenth_ = -1;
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
