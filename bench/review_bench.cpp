// Times the spaced review of one learner:
//   - the due list of a learner with 100,000 kept answers over the 1,000
//     questions of one book, as "今日の復習" gets it: the learner's answers
//     read from Kanswer.DB (beside another learner's 100,000 to the same
//     book), replayed through the model, and the due questions picked; also
//     from a Kanswer.DB made before answers had a kind, read through the
//     learner's results;
//   - the same without the read (answers in memory);
//   - the model's update for one answer, alone and with the learner's
//     memory kept (LearnerMemory::add).
// It makes its own data folder in a temporary directory.
//
// Usage: korubera_review_bench [runs]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "AnswerRecords.h"
#include "BenchStats.h"
#include "BookPath.h"
#include "Fsrs.h"
#include "LearnerMemory.h"
#include "MemoryReader.h"
#include "ResultStore.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

constexpr int kQuestions = 1000;
constexpr int kQuizzes = 1000;  // of 100 answers each: 100,000 answers
constexpr int kAnswersPerQuiz = 100;
constexpr int kDueLimit = 20;
const QString kBook = QStringLiteral("復習の本");
const QDate kFirstDay(2025, 1, 1);

// A learner's quizzes: 100 questions drawn from the book for each, about
// three a day over a year, 75 % of the answers right.
QList<FinishedQuiz> quizzesOf(qint64 userId, std::mt19937& random) {
  std::uniform_int_distribution<int> question(1, kQuestions);
  std::bernoulli_distribution right(0.75);
  QList<FinishedQuiz> quizzes;
  for (int q = 0; q < kQuizzes; ++q) {
    FinishedQuiz quiz{userId,
                      kBook,
                      75,
                      QDateTime(kFirstDay.addDays(q / 3), QTime(8 + q % 3 * 4, 0, 0, int(userId))),
                      {}};
    for (int a = 1; a <= kAnswersPerQuiz; ++a) {
      const qint64 id = question(random);
      quiz.answers.append({a, id, QStringLiteral("問題%1").arg(id), QStringLiteral("正答"),
                           QStringLiteral("誤答A"), QStringLiteral("誤答B"),
                           right(random) ? AnswerKind::Right : AnswerKind::FirstWrong, 1, 3.0});
    }
    quizzes.append(quiz);
  }
  return quizzes;
}

QList<Review::ReviewAnswer> answersOf(const QList<FinishedQuiz>& quizzes) {
  QList<Review::ReviewAnswer> answers;
  for (const FinishedQuiz& quiz : quizzes)
    for (const KeptAnswer& answer : quiz.answers)
      answers.append({answer.questionId, quiz.finishedAt, answer.choice == AnswerKind::Right});
  return answers;
}

void printRow(const char* label, const std::vector<double>& ms) {
  std::printf("  %-52s %8.2f ms (median), %8.2f ms (worst)\n", label, Bench::median(ms),
              *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const int runs = args.size() > 1 ? args[1].toInt() : 11;
  QTemporaryDir dir, olderDir;
  const QString folder = dir.path() + QLatin1Char('/');
  const QString olderFolder = olderDir.path() + QLatin1Char('/');
  const QDate today = kFirstDay.addDays(kQuizzes / 3 + 30);
  std::mt19937 random(23);
  const QList<FinishedQuiz> learner = quizzesOf(1, random);
  const QList<FinishedQuiz> other = quizzesOf(2, random);
  TSession session;
  std::vector<double> fromTable, fromTableCpu, fromOlderTable, readOnly, inMemory;
  int due = 0;
  try {
    // The same answers in a folder whose Kanswer.DB was made before answers
    // had a kind (no Kind column, no UserID index): read through the results.
    TableLayout older = Layouts::answer();
    older.fields.removeIf([](const FieldDef& field) { return field.name == Col::Kind; });
    older.indexes.removeIf([](const IndexDef& index) { return index.column == Col::UserID; });
    TableFile::create(olderFolder + DataFiles::kAnswer, older);
    for (const QString& made : {folder, olderFolder}) {
      TableFile::create(made + DataFiles::kRecord, Layouts::record());
      storeFinishedQuizzes(session, made, learner);
      storeFinishedQuizzes(session, made, other);
    }

    // The processor time too: on a shared machine the wall clock counts the
    // waits for a core.
    for (int run = 0; run < runs; ++run) {
      const std::clock_t cpuStart = std::clock();
      fromTable.push_back(Bench::timeMs([&] {
        due = MemoryReader::read(folder, 1, kBook, session).dueOn(today, kDueLimit).size();
      }));
      fromTableCpu.push_back(double(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC);
    }
    for (int run = 0; run < runs; ++run)
      fromOlderTable.push_back(Bench::timeMs([&] {
        due = MemoryReader::read(olderFolder, 1, kBook, session).dueOn(today, kDueLimit).size();
      }));
    for (int run = 0; run < runs; ++run)
      readOnly.push_back(Bench::timeMs([&] {
        int read = 0;
        AnswerRecords::forEachLearnerAnswer(folder, 1, kBook, session,
                                            [&](const AnswerRecords::LearnerAnswer&) { ++read; });
        due = std::max(due, read > 0 ? due : 0);
      }));
  } catch (const StoreError& error) {
    std::fprintf(stderr, "review bench: %s\n", qPrintable(error.message()));
    return 1;
  }
  const QList<Review::ReviewAnswer> answers = answersOf(learner);
  for (int run = 0; run < runs; ++run)
    inMemory.push_back(Bench::timeMs([&] {
      Review::LearnerMemory memory;
      memory.replay(answers);
      due = memory.dueOn(today, kDueLimit).size();
    }));

  // The model alone: a million updates of states drawn beforehand.
  constexpr int kUpdates = 1000000;
  std::vector<Fsrs::MemoryState> states(kUpdates);
  std::vector<int> gaps(kUpdates);
  std::vector<Fsrs::Grade> grades(kUpdates);
  std::uniform_real_distribution<double> stability(0.1, 1000), difficulty(1, 10);
  std::uniform_int_distribution<int> gap(0, 400);
  std::bernoulli_distribution right(0.75);
  for (int i = 0; i < kUpdates; ++i) {
    states[i] = {stability(random), difficulty(random)};
    gaps[i] = gap(random);
    grades[i] = Review::gradeOf(right(random));
  }
  const Fsrs::Model model;
  double sink = 0;
  std::vector<double> modelUs, memoryUs;
  for (int run = 0; run < runs; ++run) {
    modelUs.push_back(Bench::timeMs([&] {
                        for (int i = 0; i < kUpdates; ++i)
                          sink += model.next(states[i], gaps[i], grades[i]).stability;
                      }) *
                      1000 / kUpdates);
    memoryUs.push_back(Bench::timeMs([&] {
                         Review::LearnerMemory memory;
                         for (const Review::ReviewAnswer& a : answers)
                           memory.add(a.questionId, a.when.date(), a.right);
                         sink += memory.questions().size();
                       }) *
                       1000 / answers.size());
  }

  std::printf(
      "Spaced review of one learner: %d answers over %d questions (and another "
      "learner's %d to the same book), %d due today, %d runs\n",
      int(answers.size()), kQuestions, int(answers.size()), due, runs);
  printRow("due list, answers read from Kanswer.DB", fromTable);
  printRow("  the same, processor time", fromTableCpu);
  printRow("  of which reading the answers alone", readOnly);
  printRow("due list, Kanswer.DB made before answers had a kind", fromOlderTable);
  printRow("due list, answers in memory (replay and pick)", inMemory);
  std::printf("  target: the due list in 50 ms or less\n");
  std::printf("  %-52s %8.3f us (median)\n", "the model's update per answer",
              Bench::median(modelUs));
  std::printf("  %-52s %8.3f us (median)\n", "per answer with the learner's memory kept",
              Bench::median(memoryUs));
  if (sink == 42) std::printf("\n");  // keeps the work from being optimised away
  return 0;
}
