// The answers table put in the order of its books: every answer kept and
// read back the same, whenever the sorting is killed and run again.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

#include "../store/QStringPrinter.h"
#include "AnswerFolder.h"
#include "AnswerSorting.h"
#include "Progress.h"
#include "StoreError.h"

namespace {

const QString kSorter = QStringLiteral(ANSWER_SORTER_PATH);

// The answers of one book in the order of the table: together, by their
// result's time and user, then by their place in the quiz.
void expectSortedByBook(const QStringList& rows) {
  QStringList keys;
  for (const QString& row : rows) {
    const QStringList v = row.split(QLatin1Char('|'));
    // BookName, EDate, UserID (as a number), QuestionNo.
    keys << QStringLiteral("%1|%2|%3|%4")
                .arg(v[1], v[2])
                .arg(v[0].toLongLong(), 6, 10, QLatin1Char('0'))
                .arg(v[3].toLongLong(), 6, 10, QLatin1Char('0'));
  }
  EXPECT_TRUE(std::is_sorted(keys.cbegin(), keys.cend()))
      << qPrintable(keys.join(QLatin1Char('\n')));
}

// What a sorting leaves of its own work in the folder.
QStringList workFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral(".*sorted*"), QStringLiteral("*-journal")},
                                QDir::Files | QDir::Hidden);
}

struct Sorted {
  QStringList rows, quizzes, indexes;
};

Sorted before(AnswerFolder& folder) {
  return {folder.sortedRows(), folder.quizzes(), folder.indexes()};
}

void expectSame(AnswerFolder& folder, const Sorted& was) {
  EXPECT_EQ(folder.sortedRows(), was.rows);
  EXPECT_EQ(folder.quizzes(), was.quizzes);
  EXPECT_EQ(folder.indexes(), was.indexes);
}

class StopAfter final : public Progress {
 public:
  explicit StopAfter(int advances) : left_(advances) {}
  void advance(qint64, qint64) override { --left_; }
  bool cancelled() const override { return left_ <= 0; }

 private:
  int left_;
};

TEST(AnswerSorting, KeepsEveryAnswerAndReadsTheSameQuizzes) {
  for (const bool withKinds : {true, false}) {
    SCOPED_TRACE(withKinds ? "as made now" : "made before answers had a kind");
    AnswerFolder folder(withKinds);
    const Sorted was = before(folder);
    ASSERT_FALSE(was.quizzes.isEmpty());
    NoProgress progress;
    EXPECT_EQ(AnswerSorting::sortByBook(folder.path(), folder.session, progress), was.rows.size());
    expectSame(folder, was);
    expectSortedByBook(folder.rows());
    EXPECT_EQ(workFiles(folder.path()), QStringList());

    // The program stores further quizzes after it, and sorting again
    // gathers them with their book.
    folder.addQuiz(AnswerFolder::books()[0], 5, 100, 4);
    const Sorted grown = before(folder);
    AnswerSorting::sortByBook(folder.path(), folder.session, progress);
    expectSame(folder, grown);
    expectSortedByBook(folder.rows());
  }
}

// The order the analyses rely on, whatever the table's order: results by
// time, then user; the answers of each in the book's order; no result
// without answers and no review.
TEST(AnswerSorting, BookQuizzesComeInTheOrderTheirResultsWereStored) {
  AnswerFolder folder;
  NoProgress progress;
  AnswerSorting::sortByBook(folder.path(), folder.session, progress);
  const QStringList quizzes = folder.quizzes();
  const auto ofBook = [&](const QString& book) {
    QStringList found;
    for (const QString& quiz : quizzes)
      if (quiz.startsWith(book + QLatin1Char(' '))) found << quiz.section(QLatin1Char(' '), 1, 2);
    return found;
  };
  const QStringList history = ofBook(QStringLiteral("歴史"));
  ASSERT_EQ(history.size(), 9) << "8 quizzes taken in turn and the one stored late";
  EXPECT_TRUE(history.front().startsWith(QStringLiteral("2 2024-06-01T07:30")))
      << qPrintable(history.front());
  const QStringList maths = ofBook(QStringLiteral("数学"));
  ASSERT_GE(maths.size(), 2);
  EXPECT_TRUE(maths[maths.size() - 2].startsWith(QStringLiteral("3 ")));
  EXPECT_TRUE(maths.back().startsWith(QStringLiteral("7 ")));
  // Stored at the places 3, 1, 2 (questions 103, 100, 107), read in the
  // book's order.
  const auto late = std::find_if(quizzes.cbegin(), quizzes.cend(), [](const QString& quiz) {
    return quiz.startsWith(QStringLiteral("理科 4 2024-06-01T08:45"));
  });
  ASSERT_NE(late, quizzes.cend());
  EXPECT_LT(late->indexOf(QStringLiteral("[100:")), late->indexOf(QStringLiteral(" 107:")));
  EXPECT_LT(late->indexOf(QStringLiteral(" 107:")), late->indexOf(QStringLiteral(" 103:")));
}

TEST(AnswerSorting, AFolderWithoutAnswersHasNothingToSort) {
  QTemporaryDir empty;
  TSession session;
  NoProgress progress;
  EXPECT_EQ(AnswerSorting::sortByBook(empty.path(), session, progress), 0);
  EXPECT_EQ(workFiles(empty.path()), QStringList());
}

// Stopped by its user, it keeps the books done and goes on from there.
TEST(AnswerSorting, AStoppedSortingGoesOnFromTheBooksDone) {
  AnswerFolder folder;
  const Sorted was = before(folder);
  const QStringList unsorted = folder.rows();
  StopAfter stop(2);
  try {
    AnswerSorting::sortByBook(folder.path(), folder.session, stop);
    FAIL() << "not stopped";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.cause(), StoreCause::Cancelled);
    EXPECT_EQ(QFileInfo(error.file()).fileName(), QStringLiteral("Kanswer.DB"));
  }
  EXPECT_EQ(folder.rows(), unsorted) << "the table is untouched until the sorting is complete";
  EXPECT_EQ(folder.quizzes(), was.quizzes);
  EXPECT_EQ(workFiles(folder.path()).size(), 1) << "the books done are kept";
  NoProgress progress;
  AnswerSorting::sortByBook(folder.path(), folder.session, progress);
  expectSame(folder, was);
  expectSortedByBook(folder.rows());
  EXPECT_EQ(workFiles(folder.path()), QStringList());
}

// A kill while the sorted copy was being made leaves a file without its
// table under the copy's name; the next run makes the copy anew.
TEST(AnswerSorting, ACopyCutOffWhileBeingMadeIsMadeAnew) {
  AnswerFolder folder;
  const Sorted was = before(folder);
  StopAfter stop(2);
  EXPECT_THROW(AnswerSorting::sortByBook(folder.path(), folder.session, stop), StoreError);
  const QStringList work = workFiles(folder.path());
  ASSERT_EQ(work.size(), 1);
  QFile copy(QDir(folder.path()).filePath(work.front()));
  ASSERT_TRUE(copy.resize(0));
  NoProgress progress;
  EXPECT_EQ(AnswerSorting::sortByBook(folder.path(), folder.session, progress), was.rows.size());
  expectSame(folder, was);
  expectSortedByBook(folder.rows());
  EXPECT_EQ(workFiles(folder.path()), QStringList());
}

// Written between two runs, the table is sorted anew from what it holds
// now: the answers stored in between are not lost.
TEST(AnswerSorting, ATableWrittenSinceACutOffRunIsSortedAnew) {
  AnswerFolder folder;
  StopAfter stop(2);
  EXPECT_THROW(AnswerSorting::sortByBook(folder.path(), folder.session, stop), StoreError);
  folder.addQuiz(AnswerFolder::books()[1], 6, 200, 3);
  const Sorted was = before(folder);
  NoProgress progress;
  EXPECT_EQ(AnswerSorting::sortByBook(folder.path(), folder.session, progress), was.rows.size());
  expectSame(folder, was);
  expectSortedByBook(folder.rows());
  EXPECT_EQ(workFiles(folder.path()), QStringList());
}

struct SorterRun {
  bool killed = false;
  int exitCode = 0;
  QByteArray output;
};

// Runs the sorter in its own process; killed (SIGKILL) once it has printed
// `killAfterLines` lines, or after `killAfterMs`, when given.
SorterRun runSorter(const QString& folder, int killAfterLines, int killAfterMs, int pauseMs) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);  // its errors in the output
  process.start(kSorter, {folder, QString::number(pauseMs)});
  if (!process.waitForStarted(10000)) return {};
  QByteArray output;
  QElapsedTimer clock;
  clock.start();
  while (process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(5);
    output += process.readAllStandardOutput();
    const bool linesReached = killAfterLines > 0 && output.count('\n') >= killAfterLines;
    const bool timeReached = killAfterMs >= 0 && clock.elapsed() >= killAfterMs;
    if (linesReached || timeReached) {
      process.kill();
      break;
    }
    if (clock.elapsed() > 60000) break;
  }
  process.waitForFinished(30000);
  output += process.readAllStandardOutput();
  return {process.exitStatus() == QProcess::CrashExit, process.exitCode(), output};
}

// Killed at any point, the table reads as it was (the program works on
// it), and the next run finishes with every answer once.
TEST(AnswerSorting, AKilledSortingLosesAndDoublesNothing) {
  struct Kill {
    const char* when;
    int afterLines;
    int afterMs;
    int pauseMs;
    bool midCopy = false;  // the table's journal of the copy over it is left
  };
  const Kill kills[] = {
      {"as it starts", -1, 0, 0},
      {"after the rows without a book", 1, -1, 200},
      {"after the first book", 2, -1, 200},
      {"after every book, before the indexes", 4, -1, 200},
      {"while copying over the table", 7, -1, 200, true},
      {"at 30 ms", -1, 30, 0},
      {"at 60 ms", -1, 60, 0},
      {"at 120 ms", -1, 120, 0},
      {"at 250 ms", -1, 250, 0},
  };
  for (const Kill& kill : kills) {
    SCOPED_TRACE(kill.when);
    AnswerFolder folder;
    const Sorted was = before(folder);
    const SorterRun cut = runSorter(folder.path(), kill.afterLines, kill.afterMs, kill.pauseMs);
    if (kill.midCopy) {
      EXPECT_TRUE(cut.killed);
      EXPECT_GT(QFileInfo(folder.answers() + QStringLiteral("-journal")).size(), 0);
    }
    if (cut.killed) {
      EXPECT_EQ(folder.sortedRows(), was.rows);
      EXPECT_EQ(folder.quizzes(), was.quizzes);
    }
    const SorterRun again = runSorter(folder.path(), -1, -1, 0);
    EXPECT_FALSE(again.killed);
    EXPECT_EQ(again.exitCode, 0) << again.output.constData();
    EXPECT_TRUE(again.output.endsWith("done\n")) << again.output.constData();
    expectSame(folder, was);
    expectSortedByBook(folder.rows());
    EXPECT_EQ(workFiles(folder.path()), QStringList());
  }
}

}  // namespace
