// Any bytes given to the store as a table file must end in a valid table or a
// StoreError: never a crash, a hang, or a change to a file that was only
// read. Each input is written as a book file into a scratch folder and opened
// as the program opens tables: read-only by a cursor (in primary-key order and
// through each index the program uses), through a query, and editable.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzPassword.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TQuery.h"
#include "TSession.h"
#include "TTable.h"
#include "TableLayout.h"

namespace {

// The name the input is written under, and the different letter case it is
// opened by (names are matched without regard to case).
const QString kFileName = QStringLiteral("fuzz.kqb");
const QString kOpenedAs = QStringLiteral("Fuzz.KQB");
// Enough rows to walk every page an input of a few KB can hold.
constexpr int kMaxRows = 500;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_table_open: %s\n", what);
  std::abort();
}

QString scratchFolder() {
  static QTemporaryDir dir;
  if (!dir.isValid()) fail("no scratch folder");
  return dir.path();
}

QStringList folderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

void writeInput(const QString& folder, const uint8_t* data, size_t size) {
  for (const QString& entry : folderEntries(folder))
    if (!QDir(folder).remove(entry) && !QDir(QDir(folder).filePath(entry)).removeRecursively())
      fail("cannot empty the scratch folder");
  QFile file(QDir(folder).filePath(kFileName));
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
    fail("cannot write the input");
}

QByteArray fileBytes(const QString& folder) {
  QFile file(QDir(folder).filePath(kFileName));
  if (!file.open(QIODevice::ReadOnly)) fail("the input file is gone");
  return file.readAll();
}

// What was only read must stand exactly as it was, with nothing beside it
// (no journal, no WAL or shared-memory file).
void expectUntouched(const QString& folder, const QByteArray& before, const char* after) {
  if (fileBytes(folder) != before) {
    std::fprintf(stderr, "after %s:\n", after);
    fail("the table file was changed");
  }
  if (folderEntries(folder) != QStringList{kFileName}) {
    std::fprintf(stderr, "after %s: %s\n", after,
                 qPrintable(folderEntries(folder).join(QStringLiteral(", "))));
    fail("files were left beside the table file");
  }
}

// KORUBERA_FUZZ_VERBOSE=1 prints every store error, to see what an input
// does when run alone.
bool verbose() {
  static const bool on = qEnvironmentVariableIsSet("KORUBERA_FUZZ_VERBOSE");
  return on;
}

template <typename Work>
void storeErrorOr(Work&& work) {
  try {
    work();
  } catch (const StoreError& error) {
    if (error.message().isEmpty()) fail("a store error without a message");
    if (verbose()) std::fprintf(stderr, "StoreError: %s\n", qPrintable(error.message()));
  }
}

// Reads every value of the current row in every form the program asks for.
void readRow(const TTable& table) {
  for (int i = 0; i < table.Fields().size(); ++i) {
    table.AsString(i);
    table.AsInteger(i);
    table.AsFloat(i);
    if (table.Fields()[i].kind == FieldKind::DateTime) storeErrorOr([&] { table.AsDateTime(i); });
  }
}

void walk(TTable& table) {
  table.FieldNames();
  for (int rows = 0; !table.Eof() && rows < kMaxRows; ++rows) {
    readRow(table);
    table.Next();
  }
  table.Last();
  table.Prior();
  table.Refresh();
  table.First();
}

// A keyed search for the value under the cursor, by the index's column or
// by the auto-increment key.
void search(TTable& table, const QString& indexName) {
  QString key = indexName.isEmpty() ? QString() : Col::UserName;
  for (const FieldDef& field : table.Fields())
    if (key.isEmpty() && field.kind == FieldKind::AutoInc) key = field.name;
  if (key.isEmpty()) return;
  const QVariant value = table.Value(key);
  table.SetKey();
  table.SetKeyField(key, value);
  table.GotoKey();
}

void openReadOnly(TDatabase& database, const QString& indexName) {
  TTable table(database);
  table.TableName = kOpenedAs;
  table.ReadOnly = true;
  table.IndexName = indexName;
  table.Open();
  walk(table);
  search(table, indexName);
}

void query(TSession& session, const QString& folder) {
  TQuery query(session);
  query.DatabaseName = folder;
  query.SQL = QStringList{QStringLiteral("SELECT * FROM \"%1\"").arg(kOpenedAs)};
  query.setParamText(QStringLiteral("parBookName"), QStringLiteral("x"));
  query.Open();
  query.columnNames();
  for (int fetched = 0; !query.atEnd() && fetched < kMaxRows;)
    fetched += int(query.fetch(50).size());
}

// Opening for editing must refuse the same files, untouched; a file it accepts
// takes a new row.
void openEditable(TDatabase& database, const QString& folder, const QByteArray& before) {
  TTable table(database);
  table.TableName = kOpenedAs;
  try {
    table.Open();
  } catch (const StoreError&) {
    if (fileBytes(folder) != before) fail("a refused editable opening changed the file");
    return;
  }
  walk(table);
  table.Insert();
  for (int i = 0; i < table.Fields().size(); ++i) {
    if (table.Fields()[i].kind == FieldKind::AutoInc) continue;
    storeErrorOr([&] { table.SetField(i, QStringLiteral("12")); });
  }
  table.Post();
  readRow(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString folder = scratchFolder();
  writeInput(folder, data, size);
  const QByteArray before = fileBytes(folder);

  TSession session;
  session.AddPassword(kFuzzPassword);
  TDatabase database(session);
  database.setPath(folder);
  database.Open();

  // The indexes the program opens tables by: none (books, results),
  // "UserName" (the user table).
  for (const QString& indexName : {QString(), QStringLiteral("UserName")}) {
    storeErrorOr([&] { openReadOnly(database, indexName); });
    expectUntouched(folder, before, "a read-only opening");
  }
  storeErrorOr([&] { query(session, folder); });
  expectUntouched(folder, before, "a query");

  storeErrorOr([&] { openEditable(database, folder, before); });
  return 0;
}
