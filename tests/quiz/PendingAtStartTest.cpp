// The next start of the program stores the results an earlier run kept
// pending, exactly once.
#include <gtest/gtest.h>

#include <QFile>

#include "PendingResults.h"
#include "Program.h"
#include "ResultStore.h"
#include "ScriptedDialogs.h"
#include "TSession.h"
#include "TestDataFolder.h"
#include "UserDataLocation.h"

namespace {

// Finished at nine o'clock plus `second` seconds and 250 milliseconds on a fixed day, with no
// answers kept.
FinishedQuiz quiz(qint64 userId, double rate, int second) {
  return {userId,
          QStringLiteral("算数"),
          rate,
          QDateTime(QDate(2024, 6, 1), QTime(9, 0, second, 250)),
          {}};
}

TEST(PendingAtStart, TheNextStartStoresPendingResultsExactlyOnce) {
  const UserDataLocation userData;

  TestDataFolder folder;
  folder.addBook(QStringLiteral("サンプル問題集.kqb"), sampleQuestions(1));
  // Pending results are stored only for users Kuser.DB knows.
  for (const char16_t* name : {u"一郎", u"二郎", u"三郎"}) folder.addUser(QString::fromUtf16(name));
  // Both in the table and, further down, in the pending file, as when the program is killed
  // between storing a result and rewriting that file.
  const FinishedQuiz storedBeforeTheKill = quiz(1, 50, 1);
  const FinishedQuiz inDataFolder = quiz(2, 66.7, 2);
  const FinishedQuiz inUserLocation = quiz(3, 100, 3);
  TSession session;
  ASSERT_TRUE(storeFinishedQuiz(session, folder.exeFolder(), storedBeforeTheKill));
  PendingResults dataFile = PendingResults::inDataFolder(folder.exeFolder());
  PendingResults userFile = PendingResults::inUserLocation(folder.exeFolder());
  // Checked before the first add(), so that nothing is written to a user location other than the
  // test's own.
  ASSERT_TRUE(userFile.filePath().startsWith(userData.path()));
  dataFile.add(storedBeforeTheKill);
  dataFile.add(inDataFolder);
  userFile.add(inUserLocation);

  // The first start adds two rows to the one already there; storing the duplicate again would make
  // four. The second start finds no pending file and must leave the three rows alone.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    ScriptedDialogs dialogs;
    Program program(folder.exeFolder(), folder.settingsFile(), dialogs);
    ASSERT_TRUE(program.startUp());
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
    EXPECT_EQ(folder.rowCount(QStringLiteral("Krecord.DB")), 3);
    EXPECT_FALSE(QFile::exists(dataFile.filePath()));
    EXPECT_FALSE(QFile::exists(userFile.filePath()));
  }
}

}  // namespace
