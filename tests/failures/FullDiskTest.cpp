// A data folder on a full file system: every write fails with a store error
// (a box in the windows; a quiz's result is kept pending), and every table
// keeps exactly the rows it had and stays sound.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "../quiz/UserDataLocation.h"
#include "AnswerTable.h"
#include "BookPath.h"
#include "FormEdit.h"
#include "FormM.h"
#include "MountedProgram.h"
#include "PendingResults.h"
#include "ResultStore.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableCheck.h"
#include "TableLayout.h"

namespace {

const QString kBook = QStringLiteral("算数.kqb");
const QString kDiskFull = QStringLiteral(" に書き込めません: ディスクがいっぱいです");

class FullDisk : public MountedProgram {
 protected:
  // A data folder with a book of three questions, two results and a user,
  // copied onto the mount.
  void SetUp() override {
    MountedProgram::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    source.addBook(kBook, sampleQuestions(3));
    source.addBook(DataFiles::kSampleBook, sampleQuestions(2));
    userId = source.addUser(QStringLiteral("山田"));
    source.addResult(userId, QStringLiteral("算数"), 50, QDateTime::currentDateTime());
    source.addResult(userId, QStringLiteral("算数"), 100, QDateTime::currentDateTime());
    copyDataFolderToMount();
    copyToMount({kBook, DataFiles::kSampleBook});
    for (const QString& table : tables()) rowsBefore << TableCheck::rowCount(onMount(table));
  }

  QStringList tables() const {
    return {DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate, kBook,
            DataFiles::kSampleBook};
  }

  void fillDisk() { ASSERT_TRUE(tmpfs->fill()) << tmpfs->error().toStdString(); }

  // Every table sound, with the rows it had, and no journal left beside it.
  void expectTablesAsBefore(const QList<int>& expectedRows) {
    for (int i = 0; i < tables().size(); ++i) {
      const QString path = onMount(tables()[i]);
      SCOPED_TRACE(path.toStdString());
      EXPECT_EQ(TableCheck::integrity(path), QStringLiteral("ok"));
      EXPECT_EQ(TableCheck::rowCount(path), expectedRows[i]);
      EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    }
  }

  qint64 userId = 0;
  QList<int> rowsBefore;
};

// Appends one row to a table on the mount through the store.
void appendRow(const QString& folder, const QString& tableName,
               const QList<std::pair<QString, QVariant>>& values) {
  TSession session;
  session.AddPassword(TestDataFolder::wordHash());
  TDatabase database(session);
  database.setPath(folder);
  TTable table(database);
  table.TableName = tableName;
  table.Open();
  table.Insert();
  for (const auto& [name, value] : values) table.SetField(name, value);
  try {
    table.Post();
  } catch (const StoreError&) {
    // A failed post keeps the row, so that the user can try again.
    EXPECT_EQ(table.state(), TTable::State::Insert);
    throw;
  }
}

TEST_F(FullDisk, StoringAResultOrARowFailsAndEveryTableKeepsItsRows) {
  const struct {
    const char* what;
    QString table;  // where the row goes
    std::function<void(const QString& folder)> write;
  } writes[] = {
      {"a result, as the quiz stores it", DataFiles::kRecord,
       [this](const QString& folder) {
         TSession session;
         storeFinishedQuiz(
             session, folder,
             {userId, QStringLiteral("算数"), 66.7, QDateTime::currentDateTime(), {}});
       }},
      {"a book row", kBook,
       [](const QString& folder) {
         appendRow(folder, kBook,
                   {{Col::Question, QStringLiteral("新しい問題")},
                    {Col::Correct, QStringLiteral("正")},
                    {Col::Mistake1, QStringLiteral("誤1")},
                    {Col::Mistake2, QStringLiteral("誤2")}});
       }},
      {"a new user", DataFiles::kUser,
       [](const QString& folder) {
         appendRow(folder, QStringLiteral("KUSER.DB"), {{Col::UserName, QStringLiteral("新人")}});
       }},
  };

  fillDisk();
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    try {
      w.write(mountFolder());
      ADD_FAILURE() << "stored on a full disk";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.message(), onMount(w.table) + kDiskFull);
    }
    expectTablesAsBefore(rowsBefore);
  }

  // With room again, each write goes through: nothing was left half done.
  ASSERT_TRUE(tmpfs->unfill());
  QList<int> expected = rowsBefore;
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    EXPECT_NO_THROW(w.write(mountFolder()));
    ++expected[tables().indexOf(w.table)];
  }
  expectTablesAsBefore(expected);
}

// The result goes nowhere on the full disk, not even into a pending file
// there: the user's own data location keeps it, and the next result stored
// once there is room stores it too.
TEST_F(FullDisk, AQuizResultThatCannotBeStoredIsKeptAndStoredWithTheNextOne) {
  const UserDataLocation userData;
  startProgram(mountFolder(), onMount(QFileInfo(source.settingsFile()).fileName()));
  ASSERT_TRUE(form->findChild<QPushButton*>(QStringLiteral("ButtonStart"))->isEnabled());
  fillDisk();

  EXPECT_TRUE(takeQuiz(QStringLiteral("山田"), 2));
  ASSERT_EQ(dialogs.messages().size(), 2);
  EXPECT_EQ(dialogs.messages()[0].text,
            QStringLiteral("終わりです。お疲れさま。\nあなたの正解率は 100% でした。"));
  const PendingResults kept = PendingResults::inUserLocation(mountFolder());
  EXPECT_EQ(dialogs.messages()[1].icon, BoxIcon::Error);
  // The quiz's answers go into a table made when first needed, which the
  // full disk cannot take.
  for (const QString& named :
       {onMount(AnswerTable::kFileName) + QStringLiteral(" を作れません: ディスクがいっぱいです"),
        kept.filePath()})
    EXPECT_TRUE(dialogs.messages()[1].text.contains(named))
        << dialogs.messages()[1].text.toStdString();
  expectTablesAsBefore(rowsBefore);
  EXPECT_EQ(QDir(mountFolder()).entryList({QStringLiteral("Krecord.pending*")}, QDir::Files),
            QStringList())
      << "nothing half written is left on the full disk";
  EXPECT_EQ(kept.load().size(), 1);
  EXPECT_TRUE(form->isVisible());

  ASSERT_TRUE(tmpfs->unfill());
  dialogs.clear();
  EXPECT_TRUE(takeQuiz(QStringLiteral("山田"), 2));
  EXPECT_EQ(dialogs.messages().size(), 1) << messageTexts().join('\n').toStdString();
  QList<int> expected = rowsBefore;
  expected[0] += 2;
  expectTablesAsBefore(expected);
  EXPECT_EQ(TableCheck::rowCount(onMount(AnswerTable::kFileName)), 4) << "two answers each";
  EXPECT_FALSE(QFile::exists(kept.filePath()));
}

// The book editor on the current book: a new row or a changed one cannot be
// posted; the box tells why and the row stays in editing, unstored.
TEST_F(FullDisk, EditorCannotPostABookRowAndKeepsItInEditing) {
  const struct {
    const char* what;
    const char* startEditing;  // navigator button clicked first, if any
    const char* field;         // the control typed into
    TTable::State editing;
  } cases[] = {
      {"a new row", "NavInsert", "DBMemo1", TTable::State::Insert},
      {"a changed row", nullptr, "DBEdit2", TTable::State::Edit},
  };
  startProgram(mountFolder(), onMount(QFileInfo(source.settingsFile()).fileName()));
  TFormEdit editor(*ctx);
  editor.show();
  auto click = [&](const char* name) {
    auto* button = editor.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  };
  fillDisk();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    if (c.startEditing) click(c.startEditing);
    QWidget* field = editor.findChild<QWidget*>(QLatin1String(c.field));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("new text"));
    // A new row with only its question warns of its empty answers first.
    const bool warned = c.startEditing != nullptr;
    if (warned) dialogs.answerMessage(BoxButton::Yes);
    click("NavPost");
    ASSERT_EQ(dialogs.messages().size(), warned ? 2 : 1);
    expectExceptionBox(dialogs.messages().back(),
                       onMount(DataFiles::kSampleBook) + kDiskFull + QLatin1Char('.'));
    EXPECT_EQ(editor.source().state(), c.editing);
    expectTablesAsBefore(rowsBefore);
    click("NavCancel");
  }
  editor.close();
  expectTablesAsBefore(rowsBefore);
}

// Quitting on a full disk: the settings file cannot be replaced, so it stays
// exactly as it was (with the maintenance word's hash), the exception box
// names it, and the user chooses to stay; with room again, quitting saves.
TEST_F(FullDisk, QuittingCannotSaveTheSettingsAndLeavesTheFileAsItWas) {
  const QString settingsFile = onMount(QFileInfo(source.settingsFile()).fileName());
  const QByteArray before = bytesOf(settingsFile);
  ASSERT_TRUE(before.contains("WordHash"));
  startProgram(mountFolder(), settingsFile);
  fillDisk();

  dialogs.answerMessage(BoxButton::Yes);  // quit
  dialogs.answerMessage(BoxButton::Ok);   // the exception box
  dialogs.answerMessage(BoxButton::No);   // but not without saving
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(dialogs.messages().size(), 3) << messageTexts().join('\n').toStdString();
  expectExceptionBox(dialogs.messages()[1], settingsFile + QStringLiteral(" に書き込めません."));
  EXPECT_EQ(dialogs.messages()[2].text, kQuitWithoutSaving);
  EXPECT_EQ(dialogs.messages()[2].defaultButton, BoxButton::No);
  EXPECT_EQ(bytesOf(settingsFile), before);
  EXPECT_EQ(QDir(tmpfs->path()).entryList(QDir::Files | QDir::Hidden).size(),
            tables().size() + 2)  // the tables, the settings file and the filler
      << QDir(tmpfs->path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();

  ASSERT_TRUE(tmpfs->unfill());
  dialogs.clear();
  dialogs.answerMessage(BoxButton::Yes);
  EXPECT_TRUE(form->close());
  EXPECT_EQ(messageTexts().size(), 1);
  const QByteArray after = bytesOf(settingsFile);
  EXPECT_TRUE(after.contains("WordHash")) << after.toStdString();
  EXPECT_TRUE(after.contains("Path=")) << after.toStdString();
}

// A new book made over an existing one on a full disk: the existing book
// keeps every byte, the box says why, and the current book stays current.
TEST_F(FullDisk, NewBookOverAnExistingOneFailsAndLeavesItAsItWas) {
  startProgram(mountFolder(), onMount(QFileInfo(source.settingsFile()).fileName()));
  const QString currentBook = ctx->book().path();
  const QByteArray bookBefore = bytesOf(onMount(kBook));
  TFormM maintenance(*ctx, nullptr, nullptr, nullptr);
  maintenance.show();
  dialogs.clear();
  fillDisk();

  dialogs.answerSaveFile(onMount(kBook));
  QTest::mouseClick(maintenance.findChild<QPushButton*>(QStringLiteral("ButtonNew")),
                    Qt::LeftButton);

  ASSERT_EQ(dialogs.messages().size(), 1);
  const MessageRequest box = dialogs.messages()[0];
  EXPECT_EQ(box.icon, BoxIcon::Stop);
  EXPECT_TRUE(box.text.startsWith(onMount(kBook))) << box.text.toStdString();
  EXPECT_EQ(bytesOf(onMount(kBook)), bookBefore);
  EXPECT_EQ(ctx->book().path(), currentBook);
  EXPECT_TRUE(ctx->book().startEnabled());
  expectTablesAsBefore(rowsBefore);
}

}  // namespace
