// A data folder and books on a file system mounted read-only: the program
// still starts and quizzes, every write it cannot make ends in a box that
// says so, without a crash or a lost row, and a quiz's result is kept in the
// user's own data location.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../quiz/UserDataLocation.h"
#include "BookPath.h"
#include "MountedProgram.h"
#include "PendingResults.h"
#include "Settings.h"
#include "TableCheck.h"

namespace {

const QString kQuitQuestion = QStringLiteral("コルベラを終わりますか？");
const QString kEndMessage =
    QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は 100% でした。");

class ReadOnlyFolder : public MountedProgram {
 protected:
  void makeReadOnly() {
    ASSERT_TRUE(tmpfs->makeReadOnly()) << tmpfs->error().toStdString();
    // Root ignores permission bits, but not a read-only mount.
    QFile probe(onMount(QStringLiteral("probe")));
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly));
  }
  QString shownBook() const {
    return form->findChild<QLineEdit*>(QStringLiteral("EditBook"))->text();
  }
  bool startEnabled() const {
    return form->findChild<QPushButton*>(QStringLiteral("ButtonStart"))->isEnabled();
  }
};

TEST_F(ReadOnlyFolder, QuittingSaysTheSettingsFileCannotBeWrittenAndAsksWhetherToQuitAnyway) {
  source.addBook(DataFiles::kSampleBook, sampleQuestions(2));
  copyDataFolderToMount();
  copyToMount({DataFiles::kSampleBook});
  makeReadOnly();
  const QString settingsFile = onMount(QFileInfo(source.settingsFile()).fileName());
  const QByteArray settingsBefore = bytesOf(settingsFile);
  startProgram(mountFolder(), settingsFile);
  EXPECT_EQ(shownBook(), QStringLiteral("サンプル問題集"));
  EXPECT_TRUE(startEnabled());

  // "いいえ(&N)" after the failed save keeps the window, every time; then
  // "はい(&Y)" ends the program.
  for (const BoxButton quitWithoutSaving : {BoxButton::No, BoxButton::No, BoxButton::Yes}) {
    dialogs.clear();
    dialogs.answerMessage(BoxButton::Yes);
    dialogs.answerMessage(BoxButton::Ok);  // the exception box
    dialogs.answerMessage(quitWithoutSaving);
    EXPECT_EQ(form->close(), quitWithoutSaving == BoxButton::Yes);
    EXPECT_EQ(form->isVisible(), quitWithoutSaving == BoxButton::No);
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(dialogs.messages()[0].text, kQuitQuestion);
    expectExceptionBox(dialogs.messages()[1],
                       QStringLiteral("%1 に書き込めません.").arg(settingsFile));
    EXPECT_EQ(dialogs.messages()[2].text, kQuitWithoutSaving);
    EXPECT_EQ(dialogs.messages()[2].defaultButton, BoxButton::No);
  }
  EXPECT_EQ(bytesOf(settingsFile), settingsBefore);
}

// Only the book is read-only; the results go beside the program as usual.
TEST_F(ReadOnlyFolder, QuizRunsOnAReadOnlyBookAndItsResultIsStored) {
  constexpr int kQuestions = 3;
  source.addBook(QStringLiteral("books/算数.kqb"), sampleQuestions(kQuestions));
  copyToMount({QStringLiteral("books/算数.kqb")});
  makeReadOnly();
  const QString book = onMount(QStringLiteral("算数.kqb"));
  const QByteArray bookBefore = bytesOf(book);
  Settings(source.settingsFile()).setBookPath(book);
  startProgram(source.exeFolder(), source.settingsFile());
  ASSERT_TRUE(startEnabled()) << messageTexts().join('\n').toStdString();

  EXPECT_TRUE(takeQuiz(QStringLiteral("山田"), kQuestions));
  EXPECT_EQ(messageTexts(), QStringList{kEndMessage});
  const QList<TableCheck::Result> rows = TableCheck::results(source.exeFolder());
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].bookName.toString(), QStringLiteral("算数"));
  EXPECT_EQ(rows[0].rate.toDouble(), 100.0);
  EXPECT_EQ(bytesOf(book), bookBefore);
}

// Everything read-only: a known user still takes the quiz, and the result
// that cannot be stored is kept in the user's own data location; registering
// a new name ends in the exception box.
TEST_F(ReadOnlyFolder, AResultThatCannotBeStoredIsKeptInTheUserLocation) {
  constexpr int kQuestions = 2;
  source.addBook(DataFiles::kSampleBook, sampleQuestions(kQuestions));
  source.addUser(QStringLiteral("山田"));
  copyDataFolderToMount();
  copyToMount({DataFiles::kSampleBook});
  makeReadOnly();
  const QString record = onMount(DataFiles::kRecord);
  const QString users = onMount(DataFiles::kUser);
  const QByteArray recordBefore = bytesOf(record);
  const QByteArray usersBefore = bytesOf(users);
  const UserDataLocation userData;
  startProgram(mountFolder(), onMount(QFileInfo(source.settingsFile()).fileName()));
  ASSERT_TRUE(startEnabled()) << messageTexts().join('\n').toStdString();

  // The quiz ends as usual; the box says the result is kept, and where.
  EXPECT_TRUE(takeQuiz(QStringLiteral("山田"), kQuestions));
  ASSERT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(dialogs.messages()[0].text, kEndMessage);
  const PendingResults kept = PendingResults::inUserLocation(mountFolder());
  EXPECT_EQ(dialogs.messages()[1].icon, BoxIcon::Error);
  for (const QString& named : {record, kept.filePath()})
    EXPECT_TRUE(dialogs.messages()[1].text.contains(named))
        << dialogs.messages()[1].text.toStdString();
  const QList<FinishedQuiz> pending = kept.load();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].bookName, QStringLiteral("サンプル問題集"));
  EXPECT_EQ(pending[0].rate, 100);

  // A new name cannot be registered: the quiz window does not open.
  dialogs.clear();
  dialogs.answerInput(QStringLiteral("新人"));
  QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonStart")), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages().size(), 1);
  expectExceptionBox(dialogs.messages()[0],
                     QStringLiteral("%1 に書き込めません: 書き込みが禁止されています.").arg(users));
  EXPECT_FALSE(formQ->isVisible());

  EXPECT_EQ(bytesOf(record), recordBefore);
  EXPECT_EQ(bytesOf(users), usersBefore);
  EXPECT_TRUE(form->isVisible());
}

}  // namespace
