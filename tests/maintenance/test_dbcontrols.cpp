// The data-bound controls on a table source, without any window around them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QPushButton>
#include <QTest>

#include "BookRows.h"
#include "Cp932Limit.h"
#include "DBEdit.h"
#include "DBMemo.h"
#include "DBNavigator.h"
#include "FolderTable.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableSource.h"
#include "TestDataFolder.h"
#include "TypeText.h"

namespace {

// Each member is built from the ones declared before it: the database needs the session and the
// table needs the database. Destruction runs backwards, so the source goes before the table it
// points to, and the table before its database and session.
class DBControlsTest : public ::testing::Test {
 protected:
  TestDataFolder data;
  TSession session;
  TDatabase database{session};
  std::unique_ptr<TTable> table;
  TableSource source;
  QString bookPath;
  QStringList errors;

  void SetUp() override {
    session.AddPassword(TestDataFolder::wordHash());
    bookPath = data.addBook(QStringLiteral("book.kqb"), sampleQuestions(2));
    database.setPath(QFileInfo(bookPath).absolutePath());
    database.Open();
    table = std::make_unique<TTable>(database);
    table->TableName = QStringLiteral("book.kqb");
    table->Open();
    // The guard runs the given work and reports success as true. A StoreError becomes an entry in
    // errors and false, so a test can check afterwards that nothing was refused. Other exceptions
    // pass through and fail the test.
    source.setGuard([this](const std::function<void()>& work) {
      try {
        work();
        return true;
      } catch (const StoreError& e) {
        errors << e.message();
        return false;
      }
    });
    source.setTable(table.get());
  }
};

// Changes the Correct column of row `id` through a connection of its own.
void changeElsewhere(const QString& bookPath, int id, const QString& correct) {
  // A session of its own keeps this change apart from the table under test, whose position and
  // state are not touched. The row is found by position: id 1 takes no step, id 3 takes two, so
  // ids must run from 1 in row order.
  TSession session;
  session.AddPassword(TestDataFolder::wordHash());
  FolderTable opened = FolderTable::atPath(session, bookPath, FolderTable::Access::Editable);
  TTable& other = opened.table();
  for (int i = 1; i < id; ++i) other.Next();
  other.Edit();
  other.SetField(QStringLiteral("Correct"), correct);
  other.Post();
}

}  // namespace

TEST_F(DBControlsTest, RefreshStoresPendingChangesAndShowsWhatOthersStored) {
  TDBEdit correct;
  correct.bind(&source, QStringLiteral("Correct"));
  TDBEdit mistake;
  mistake.bind(&source, QStringLiteral("Mistake1"));
  TDBNavigator navigator;
  navigator.setSource(&source);

  // Typing puts the row into editing without storing it. The Refresh click must therefore store
  // first and reread afterwards; rereading first would lose the "*".
  typeText(&mistake, QStringLiteral("*"));
  QTest::mouseClick(navigator.button(TDBNavigator::Refresh), Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(source.state(), TTable::State::Browse);
  EXPECT_EQ(mistake.text(), QStringLiteral("誤答1A*"));
  // Rows from bookRows hold number, question, right answer, two wrong answers and explanation, so
  // index 3 is the Mistake1 column.
  EXPECT_EQ(bookRows(bookPath).front()[3], QStringLiteral("誤答1A*"));

  // This time there is no pending change here, so the new text can reach the box only by being
  // read again from the file.
  changeElsewhere(bookPath, 1, QStringLiteral("再び変更"));
  QTest::mouseClick(navigator.button(TDBNavigator::Refresh), Qt::LeftButton);
  EXPECT_EQ(correct.text(), QStringLiteral("再び変更"));
}

TEST_F(DBControlsTest, LeavingABoxWritesItsTextIntoTheRow) {
  TDBEdit correct;
  correct.bind(&source, QStringLiteral("Correct"));
  typeText(&correct, QStringLiteral("+"));
  EXPECT_EQ(table->AsString(QStringLiteral("Correct")), QStringLiteral("正答1"))
      << "still only in the box";
  // No window surrounds the box, so focus does not move by itself. The event is made by hand and
  // sendEvent delivers it before returning, so the row can be checked on the next line.
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&correct, &focusOut);
  EXPECT_EQ(table->AsString(QStringLiteral("Correct")), QStringLiteral("正答1+"));
  EXPECT_TRUE(table->Modified());
}

TEST_F(DBControlsTest, ControlsFollowTheBindingAndTheColumn) {
  TDBEdit correct, id, unknown;
  TDBMemo question;
  correct.bind(&source, QStringLiteral("Correct"));
  id.bind(&source, QStringLiteral("QuestionID"));
  unknown.bind(&source, QStringLiteral("NoSuchColumn"));
  question.bind(&source, QStringLiteral("Question"));

  // The byte limit is attached as the box's validator. Its 20 bytes hold ten full-width characters
  // or twenty half-width ones.
  auto* limit = qobject_cast<const Cp932Limit*>(correct.validator());
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->maxBytes(), 20);
  EXPECT_FALSE(correct.isReadOnly());
  EXPECT_FALSE(question.isReadOnly());
  EXPECT_TRUE(id.isReadOnly()) << "numbers are assigned by the store";
  EXPECT_EQ(id.text(), QStringLiteral("1"));
  EXPECT_TRUE(unknown.isReadOnly());
  EXPECT_EQ(unknown.text(), QString());
  // A box bound to a column the table lacks must swallow typing. If the key started an edit, the
  // state would no longer be Browse.
  typeText(&unknown, QStringLiteral("x"));
  EXPECT_EQ(source.state(), TTable::State::Browse);

  // Detaching the table must empty and lock the controls that were writable a moment ago too, or
  // text could be typed with no row to take it.
  source.setTable(nullptr);
  for (QLineEdit* box : {&correct, &id, &unknown}) {
    EXPECT_EQ(box->text(), QString());
    EXPECT_TRUE(box->isReadOnly());
  }
  EXPECT_EQ(question.toPlainText(), QString());
  EXPECT_TRUE(question.isReadOnly());
}

TEST_F(DBControlsTest, NavigatorWithoutAConfirmationDeletesAtOnce) {
  TDBNavigator navigator;
  navigator.setSource(&source);
  // No question was set up, so one click removes a row from the two in the book. The row left has
  // no neighbour, which is why Prior and Next are both off.
  QTest::mouseClick(navigator.button(TDBNavigator::Delete), Qt::LeftButton);
  EXPECT_EQ(bookRows(bookPath).size(), 1);
  EXPECT_FALSE(navigator.button(TDBNavigator::Prior)->isEnabled());
  EXPECT_FALSE(navigator.button(TDBNavigator::Next)->isEnabled());
}

TEST_F(DBControlsTest, RequireFieldsNamesTheFileAndTheColumn) {
  QList<FieldDef> expected = Layouts::book().fields;
  EXPECT_NO_THROW(TableSource::requireFields(*table, expected));
  // Name and kind still match here, so the refusal comes from the capacity alone.
  expected[3].capacity = 21;
  try {
    TableSource::requireFields(*table, expected);
    FAIL() << "a different capacity was accepted";
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.message().contains(table->filePath()));
    EXPECT_TRUE(e.message().contains(QStringLiteral("Mistake1")));
  }
  // The list is rebuilt so that the altered capacity cannot cause the next exception; it has to
  // come from the column the table does not have.
  expected = Layouts::book().fields;
  expected.append({QStringLiteral("Extra"), FieldKind::Text, 10});
  EXPECT_THROW(TableSource::requireFields(*table, expected), StoreError);
}
