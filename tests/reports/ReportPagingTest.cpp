#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <iostream>

#include "AppContext.h"
#include "DBGrid.h"
#include "FormScore.h"
#include "QueryModel.h"
#include "ScriptedDialogs.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableLayout.h"
#include "TestDataFolder.h"

namespace {

// Stores `count` results of one book through one table opening.
void storeResults(const TestDataFolder& folder, qint64 userId, const QString& book, int count) {
  TSession session;
  TDatabase db(session);
  db.setPath(folder.path(QString()));
  db.Open();
  TTable table(db);
  table.TableName = QStringLiteral("Krecord.DB");
  table.Open();
  const QDateTime start(QDate(2024, 1, 1), QTime(8, 0, 0));
  for (int i = 0; i < count; ++i) {
    table.Insert();
    table.SetField(Col::UserID, userId);
    table.SetField(Col::BookName, book);
    table.SetField(Col::Rate, double(i % 1000) / 10);
    table.SetField(Col::EDate, start.addSecs(60 * i));
    table.Post();
  }
}

// Every stored row is synced to disk; on a memory file system that costs
// nothing, so the many rows below are written there when it is at hand.
void preferMemoryTempFolder() {
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  if (shm.isDir() && shm.isWritable()) qputenv("TMPDIR", "/dev/shm");
}

TEST(ReportPaging, GridReadsRowsInPagesAsItScrolls) {
  constexpr int kTotal = 2000;
  preferMemoryTempFolder();
  TestDataFolder folder;
  const qint64 user = folder.addUser(QStringLiteral("佐藤"));
  QElapsedTimer timer;
  timer.start();
  storeResults(folder, user, QStringLiteral("大きな本"), kTotal);
  std::cout << "stored " << kTotal << " results in " << timer.elapsed() << " ms\n";

  ScriptedDialogs dialogs;
  AppContext ctx(folder.exeFolder(), folder.settingsFile(), dialogs);
  TFormScore window(ctx);
  window.show();
  auto* grid = window.findChild<DBGrid*>(QStringLiteral("DBGrid1"));
  ASSERT_NE(grid, nullptr);
  QueryModel* model = grid->queryModel();

  const int first = model->rowCount();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, kTotal) << "opening reads only the first page";
  ASSERT_TRUE(model->canFetchMore({}));
  model->fetchMore({});
  EXPECT_GT(model->rowCount(), first);

  // Scrolling to the end makes the grid ask for the rest.
  int pages = 0;
  while (model->canFetchMore({}) && pages++ < kTotal) {
    grid->scrollToBottom();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(model->rowCount(), kTotal);
  EXPECT_FALSE(model->canFetchMore({}));
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

}  // namespace
