// A report held open in one program while another program registers a user
// and stores a result: the report must not hold the tables locked while it
// waits on its user, or the other program's finished quiz is lost.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QProcess>

#include "AppContext.h"
#include "BookPath.h"
#include "DBGrid.h"
#include "FormScore.h"
#include "QueryModel.h"
#include "ScriptedDialogs.h"
#include "SqliteDb.h"
#include "TestDataFolder.h"

namespace {

// More results of one book than the grid reads in its first page, stored
// in one transaction.
void addManyResults(const TestDataFolder& folder, qint64 userId, int count) {
  const QString path = folder.path(DataFiles::kRecord);
  const SqliteDb db = SqliteDb::open(path, SQLITE_OPEN_READWRITE, path, StoreAction::Open);
  db.exec(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
          QString::number(count) +
          QStringLiteral(") INSERT INTO data (UserID, BookName, Rate, EDate) SELECT ") +
          QString::number(userId) +
          QStringLiteral(", '算数', i % 100, "
                         "printf('2024-04-01T%02d:%02d:00.000', i / 60 % 24, i % 60) FROM n"),
      StoreAction::Write);
}

TEST(ReportAndWriter, AnotherProgramStoresWhileAReportIsHeldOpenPartWayThrough) {
  constexpr int kResults = QueryModel::kPageSize + 100;
  TestDataFolder folder;
  addManyResults(folder, folder.addUser(QStringLiteral("佐藤")), kResults);

  ScriptedDialogs dialogs;
  AppContext ctx(folder.exeFolder(), folder.settingsFile(), dialogs);
  TFormScore report(ctx);
  report.show();
  QueryModel* model = report.findChild<DBGrid*>(QStringLiteral("DBGrid1"))->queryModel();
  ASSERT_EQ(model->rowCount(), QueryModel::kPageSize);
  ASSERT_TRUE(model->canFetchMore({})) << "the report stands part-way through its rows";

  QProcess writer;
  writer.start(QStringLiteral(RESULT_WRITER_PATH), {folder.exeFolder(), QStringLiteral("7"),
                                                    QStringLiteral("1"), QStringLiteral("新人")});
  ASSERT_TRUE(writer.waitForFinished(30000));
  EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
  EXPECT_EQ(writer.readAllStandardOutput(), QByteArray("user\n1\n"));
  EXPECT_EQ(folder.rowCount(DataFiles::kUser), 2);
  EXPECT_EQ(folder.rowCount(DataFiles::kRecord), kResults + 1);

  // The report goes on with the rows it was opened with.
  while (model->canFetchMore({})) model->fetchMore({});
  EXPECT_EQ(model->rowCount(), kResults);
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
}

}  // namespace
