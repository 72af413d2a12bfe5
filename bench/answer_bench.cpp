// Times storing a finished quiz with its answers, as the quiz window stores
// it (storeFinishedQuiz: the result's row in Krecord.DB and its answers in
// Kanswer.DB in one transaction over the two files, synced in full), in the
// benchmark data folder of 1,000,000 results, against storing the result
// alone as before answers were kept:
//   - the first quiz with answers, which also makes Kanswer.DB;
//   - quizzes of 1,000 answers and of 25 answers;
//   - the result without answers;
//   - a quiz of 1,000 answers kept pending, which is first looked for among
//     the results of its book.
// The later quizzes go into the benchmark's Kanswer.DB, which holds the
// answers of every result (20,000,000 rows).
// Wall-clock time and the processor time of the process (the difference is
// mostly waiting for the disk to sync). Run it last: it adds rows to the data.
//
// Usage: korubera_answer_bench <data root> [runs]
#include <time.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <vector>

#include "AnswerTable.h"
#include "BenchData.h"
#include "BenchStats.h"
#include "ResultStore.h"
#include "StoreError.h"
#include "TSession.h"

namespace {

qint64 processorNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

FinishedQuiz quizWith(int answers, qint64 serial) {
  FinishedQuiz quiz{1 + serial % BenchData::kUsers,
                    BenchData::resultBookName(0),
                    66.7,
                    QDateTime::currentDateTime().addMSecs(serial),
                    {}};
  quiz.answers.reserve(answers);
  for (int i = 1; i <= answers; ++i)
    quiz.answers.append({i, i, QStringLiteral("問題%1の文、答えを三つの中から選びます").arg(i),
                         QStringLiteral("正答%1").arg(i), QStringLiteral("誤答%1A").arg(i),
                         QStringLiteral("誤答%1B").arg(i), AnswerKind(i % 3), i % 3 + 1,
                         1.5 + i % 7});
  return quiz;
}

struct Times {
  std::vector<double> wall;
  std::vector<double> processor;
};

void store(TSession& session, const QString& folder, const FinishedQuiz& quiz, Times& times,
           QuizOrigin origin = QuizOrigin::JustFinished) {
  const qint64 wallStart = Bench::monotonicNs();
  const qint64 processorStart = processorNs();
  if (!storeFinishedQuiz(session, folder, quiz, origin)) {
    std::fprintf(stderr, "answer bench: the quiz was there already\n");
    std::exit(1);
  }
  times.processor.push_back((processorNs() - processorStart) / 1e6);
  times.wall.push_back((Bench::monotonicNs() - wallStart) / 1e6);
}

void printRow(const char* label, const Times& times) {
  std::printf("  %-44s %8.2f ms wall  %8.2f ms processor\n", label, Bench::median(times.wall),
              Bench::median(times.processor));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: korubera_answer_bench <data root> [runs]\n");
    return 2;
  }
  const BenchData data(args[1]);
  const int runs = args.size() > 2 ? args[2].toInt() : 15;
  const QString folder = data.dataFolder();
  TSession session;
  Times first, thousand, few, alone, pending;
  qint64 serial = 0;
  try {
    // The first quiz of a folder makes Kanswer.DB: measured with the
    // benchmark's answers set aside, which are then put back (the rows that
    // quiz stored in the new table go with it; its result stays, without
    // answers, as one stored before answers were kept).
    const QString answers = folder + QLatin1Char('/') + AnswerTable::kFileName;
    const QString aside = answers + QStringLiteral(".aside");
    const bool setAside = QFile::exists(answers);
    if (setAside && !QFile::rename(answers, aside)) {
      std::fprintf(stderr, "answer bench: cannot set %s aside\n", qPrintable(answers));
      return 1;
    }
    store(session, folder, quizWith(1000, ++serial), first);
    if (setAside && !(QFile::remove(answers) && QFile::rename(aside, answers))) {
      std::fprintf(stderr, "answer bench: cannot put %s back\n", qPrintable(answers));
      return 1;
    }
    for (int run = 0; run < runs; ++run) {
      store(session, folder, quizWith(1000, ++serial), thousand);
      store(session, folder, quizWith(25, ++serial), few);
      store(session, folder, quizWith(0, ++serial), alone);
      store(session, folder, quizWith(1000, ++serial), pending, QuizOrigin::Pending);
    }
  } catch (const StoreError& error) {
    std::fprintf(stderr, "answer bench: %s\n", qPrintable(error.message()));
    return 1;
  }
  std::printf("Storing a finished quiz into %d results (%d of its book), median of %d runs\n",
              BenchData::kResults, BenchData::kResults / BenchData::kBooksWithResults, runs);
  printRow("first quiz, 1,000 answers (makes Kanswer.DB)", first);
  printRow("1,000 answers", thousand);
  printRow("25 answers", few);
  printRow("the result alone (no answers)", alone);
  printRow("1,000 answers, kept pending (looked for first)", pending);
  std::printf("  target: 1,000 answers in a few milliseconds\n");
  return 0;
}
