// Times storing results kept pending, as the program does at its start and
// before the next result (ResultKeeper::storePending), against storing each
// alone in a transaction of its own, as it did before they were stored in
// batches. Each run starts from a fresh data folder whose pending file holds
// `count` results (no answers, ten books, one user).
//
// Usage: korubera_pending_bench [count] [folder to work in]
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchStats.h"
#include "DataFolder.h"
#include "FolderTable.h"
#include "MaintenanceWord.h"
#include "PendingResults.h"
#include "ResultKeeper.h"
#include "ResultStore.h"
#include "TSession.h"
#include "TTable.h"
#include "TableLayout.h"

namespace {

QList<FinishedQuiz> pendingResults(int count) {
  QList<FinishedQuiz> quizzes;
  const QDateTime start = QDateTime::currentDateTime().addDays(-1);
  for (int i = 0; i < count; ++i)
    quizzes.append(
        {1, QStringLiteral("問題集%1").arg(i % 10), double(i % 101), start.addMSecs(i * 7), {}});
  return quizzes;
}

// A fresh data folder in `root` with one user and `quizzes` pending.
QString prepare(const QString& root, const QString& name, const QList<FinishedQuiz>& quizzes,
                TSession& session) {
  const QString folder = QDir(root).filePath(name);
  const QByteArray hash = MaintenanceWord::hash(QStringLiteral("benchword"));
  DataFolder::create(folder, hash, {});
  session.AddPassword(hash);
  FolderTable users(session, folder, QStringLiteral("Kuser.DB"), FolderTable::Access::Editable);
  users->Insert();
  users->SetField(Col::UserName, QStringLiteral("利用者"));
  users->Post();
  PendingResults::inDataFolder(folder).add(quizzes);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
  QTemporaryDir scratch(argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).filePath("pending-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/pending-XXXXXX"));
  if (!scratch.isValid()) {
    std::fprintf(stderr, "no folder to work in\n");
    return 1;
  }
  const QList<FinishedQuiz> quizzes = pendingResults(count);

  TSession oneByOne;
  const QString alone = prepare(scratch.path(), QStringLiteral("alone"), quizzes, oneByOne);
  const double aloneMs = Bench::timeMs([&] {
    for (const FinishedQuiz& quiz : quizzes) storeFinishedQuiz(oneByOne, alone, quiz);
  });

  TSession batched;
  const QString kept = prepare(scratch.path(), QStringLiteral("kept"), quizzes, batched);
  ResultKeeper keeper(batched, kept);
  std::optional<StoreError> error;
  const double keptMs = Bench::timeMs([&] { error = keeper.storePending(); });
  if (error) {
    std::fprintf(stderr, "%s\n", qPrintable(error->message()));
    return 1;
  }
  std::printf("%d pending results\n", count);
  std::printf("  one transaction each:              %10.0f ms\n", aloneMs);
  std::printf("  storePending (batches, file too):  %10.0f ms\n", keptMs);
  return 0;
}
