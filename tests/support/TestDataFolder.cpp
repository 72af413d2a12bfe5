/*
 * Builds real table and settings files in a temporary directory through the program's own table
 * classes, so tests start from data the program can open. The template and the books are protected
 * with one hash, which the settings file holds too; the record and user tables have no password.
 * Each helper opens its own session and table and lets go of both on return, leaving the results
 * in the files.
 */
#include "TestDataFolder.h"

#include <QDir>
#include <QFileInfo>

#include "BookPath.h"
#include "FolderTable.h"
#include "MaintenanceWord.h"
#include "Settings.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"

QString TestDataFolder::word() { return QStringLiteral("testword"); }

const QByteArray& TestDataFolder::wordHash() {
  // A function-local static: hashed at the first call, then shared by all folders of the test
  // program.
  static const QByteArray hash = MaintenanceWord::hash(word());
  return hash;
}

TestDataFolder::TestDataFolder() {
  TableFile::create(path(DataFiles::kRecord), Layouts::record());
  TableFile::create(path(DataFiles::kUser), Layouts::user());
  TableFile::create(path(DataFiles::kTemplate), Layouts::book(), wordHash());
  Settings(settingsFile()).setWordHash(wordHash());
}

QString TestDataFolder::exeFolder() const { return withTrailingSeparator(dir_.path()); }

QString TestDataFolder::settingsFile() const { return path(QStringLiteral("korubera.ini")); }

QString TestDataFolder::path(const QString& fileName) const { return dir_.filePath(fileName); }

QString TestDataFolder::addBook(const QString& fileName, const QList<TestQuestion>& questions) {
  const QString full = path(fileName);
  QDir().mkpath(QFileInfo(full).absolutePath());
  TableFile::create(full, Layouts::book(), wordHash());
  // Declared before the table, so it is destroyed after it. The password has to be in the session
  // before the protected book is opened.
  TSession session;
  session.AddPassword(wordHash());
  FolderTable opened = FolderTable::atPath(session, full, FolderTable::Access::Editable);
  TTable& table = opened.table();
  for (const TestQuestion& q : questions) {
    // One Insert and Post per question. No QuestionID is set here; the numbers 1..n come from the
    // table.
    table.Insert();
    table.SetField(Col::Question, q.question);
    table.SetField(Col::Correct, q.correct);
    table.SetField(Col::Mistake1, q.mistake1);
    table.SetField(Col::Mistake2, q.mistake2);
    table.SetField(Col::CorrectAnswer, q.explanation);
    table.Post();
  }
  return full;
}

namespace {
// Adds no password to the session, so it suits only the unprotected record and user tables.
// `firstColumn` is read after Post, from the row just stored; addUser gets the new user's id that
// way.
void appendRow(const QString& folder, const QString& tableName,
               const QList<std::pair<QString, QVariant>>& values, qint64* firstColumn = nullptr) {
  TSession session;
  FolderTable opened(session, folder, tableName, FolderTable::Access::Editable);
  TTable& table = opened.table();
  table.Insert();
  for (const auto& [name, value] : values) table.SetField(name, value);
  table.Post();
  if (firstColumn) *firstColumn = table.AsInteger(0);
}
}  // namespace

void TestDataFolder::addResult(qint64 userId, const QString& bookName, double rate,
                               const QDateTime& when) {
  appendRow(
      dir_.path(), DataFiles::kRecord,
      {{Col::UserID, userId}, {Col::BookName, bookName}, {Col::Rate, rate}, {Col::EDate, when}});
}

qint64 TestDataFolder::addUser(const QString& name) {
  qint64 id = 0;
  appendRow(dir_.path(), DataFiles::kUser, {{Col::UserName, name}}, &id);
  return id;
}

int TestDataFolder::rowCount(const QString& fileName) const {
  TSession session;
  // Given for every file, so that books and the template can be counted as well as the unprotected
  // tables.
  session.AddPassword(wordHash());
  FolderTable opened = FolderTable::atPath(session, path(fileName), FolderTable::Access::ReadOnly);
  TTable& table = opened.table();
  int count = 0;
  for (; !table.Eof() && !table.IsEmpty(); table.Next()) ++count;
  return count;
}

// Only odd numbers get an explanation: of two questions the first has 解説1 and the second a null
// string, which covers both cases. A count of 0 gives an empty list.
QList<TestQuestion> sampleQuestions(int count) {
  QList<TestQuestion> result;
  for (int i = 1; i <= count; ++i) {
    result.append({QStringLiteral("問題%1の文").arg(i), QStringLiteral("正答%1").arg(i),
                   QStringLiteral("誤答%1A").arg(i), QStringLiteral("誤答%1B").arg(i),
                   i % 2 ? QStringLiteral("解説%1").arg(i) : QString()});
  }
  return result;
}
