// Times the question analysis of one book on the benchmark's size: 10,000
// quizzes (the results one book has in the benchmark data folder) of a book
// of 20 questions, 200,000 answers, computed from answers held in memory.
// Learners of five abilities answer right with their ability's chance and
// otherwise pick one of the two wrong answers, so every figure varies.
//
// Usage: korubera_analysis_bench [quizzes] [questions] [runs]
#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <vector>

#include "BenchStats.h"
#include "ItemAnalysis.h"
#include "ProcMemory.h"

namespace {

// Ids run from 1 and each text carries its id, so no two questions share a text. Both wrong
// answers are filled in, since makeQuizzes picks either of them.
QList<BookBulk::Row> makeBook(int questions) {
  QList<BookBulk::Row> book;
  for (int i = 1; i <= questions; ++i) {
    BookBulk::Row row;
    row.id = i;
    row.question = {QStringLiteral("問題%1の文は少し長めに書いてあります").arg(i),
                    QStringLiteral("正答%1").arg(i),
                    QStringLiteral("誤答%1A").arg(i),
                    QStringLiteral("誤答%1B").arg(i),
                    {}};
    book.append(row);
  }
  return book;
}

// The fixed seed gives the same answers for the same arguments, so timings of separate runs
// compare like with like. User ids repeat after 1000 quizzes, a multiple of the five abilities, so
// a learner keeps one ability: quizzes 3 and 1003 both belong to user 3 at 0.75.
QList<RecordedQuiz> makeQuizzes(const QList<BookBulk::Row>& book, int quizzes) {
  QRandomGenerator random(20261215);
  QList<RecordedQuiz> result;
  result.reserve(quizzes);
  for (int q = 0; q < quizzes; ++q) {
    // Gives 0.3, 0.45, 0.6, 0.75 and 0.9 in turn; quiz 7 has 7 % 5 = 2, so 0.6.
    const double ability = 0.3 + 0.15 * (q % 5);
    RecordedQuiz quiz;
    quiz.result.userId = q % 1000;
    quiz.answers.reserve(book.size());
    for (const BookBulk::Row& row : book) {
      RecordedAnswer answer;
      answer.shown = {row.id, row.question.question, row.question.correct, row.question.mistake1,
                      row.question.mistake2};
      // The second draw happens only after a miss and splits misses evenly: at ability 0.6 about
      // 60% are right and 20% go to each wrong answer.
      answer.chosen = random.generateDouble() < ability ? AnswerKind::Right
                      : random.bounded(2) == 0          ? AnswerKind::FirstWrong
                                                        : AnswerKind::SecondWrong;
      // bounded(3) yields 0 to 2, so positions are 1 to 3.
      answer.position = int(random.bounded(3)) + 1;
      answer.seconds = 2 + random.generateDouble() * 10;
      quiz.answers.append(answer);
    }
    result.append(quiz);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  // toInt turns text that is not a number into 0, not into the default.
  const int quizzes = args.size() > 1 ? args[1].toInt() : 10000;
  const int questions = args.size() > 2 ? args[2].toInt() : 20;
  const int runs = args.size() > 3 ? args[3].toInt() : 5;

  const QList<BookBulk::Row> book = makeBook(questions);
  // Read after the book is built, so the next difference covers the quizzes alone. A peak never
  // falls, so these readings must stay in this order around the work they measure.
  const qint64 before = ProcMemory::own().peakKb;
  const QList<RecordedQuiz> data = makeQuizzes(book, quizzes);
  const qint64 held = ProcMemory::own().peakKb;

  std::vector<double> analyse, fromAnswers;
  ItemAnalysis::BookStats stats;
  for (int run = 0; run < runs; ++run) {
    analyse.push_back(Bench::timeMs([&] { stats = ItemAnalysis::analyse(book, data); }));
    // Rebuilding the book from the answers is inside the timed call, so its cost counts.
    fromAnswers.push_back(Bench::timeMs(
        [&] { stats = ItemAnalysis::analyse(ItemAnalysis::bookFromAnswers(data), data); }));
  }
  const qint64 after = ProcMemory::own().peakKb;

  std::printf("Question analysis: %d quizzes of %d questions (%d answers), median of %d runs\n",
              quizzes, questions, quizzes * questions, runs);
  std::printf("  current book's texts given             %8.1f ms\n", Bench::median(analyse));
  std::printf("  texts taken from the answers           %8.1f ms\n", Bench::median(fromAnswers));
  std::printf("  answers held in memory                 %8.1f MiB\n", (held - before) / 1024.0);
  std::printf("  computing on top of them (VmHWM)       %8.1f MiB\n", (after - held) / 1024.0);
  // These figures come from the last run's second analysis, which overwrote the first; a missing
  // value prints as 0.
  std::printf("  quizzes %d, mean rate %.1f, KR-20 %.3f\n", stats.quizzes,
              stats.meanRate.value_or(0), stats.reliability.value_or(0));
  std::printf("  target: the analysis of one book shows in under a second\n");
  return 0;
}
