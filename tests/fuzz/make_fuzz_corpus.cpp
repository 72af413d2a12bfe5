// Writes the fuzz target's starting corpus: files a user might hand the
// program as a table, good and bad. Run once by hand; the files are kept in
// the repository.   make_fuzz_corpus tests/fuzz/corpus
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "FuzzPassword.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

[[noreturn]] void die(const QString& what) {
  std::fprintf(stderr, "make_fuzz_corpus: %s\n", qPrintable(what));
  std::exit(1);
}

void sql(const QString& path, const QString& text) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK ||
      sqlite3_exec(db, text.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
    die(path + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
  sqlite3_close(db);
}

// Small pages keep every file at a few KB, so the fuzzer's inputs stay small.
void shrink(const QString& path) { sql(path, QStringLiteral("PRAGMA page_size=512; VACUUM;")); }

void appendRows(const QString& path, const QByteArray& password,
                const QList<QList<std::pair<QString, QVariant>>>& rows) {
  TSession session;
  if (!password.isEmpty()) session.AddPassword(password);
  TDatabase database(session);
  database.setPath(QFileInfo(path).absolutePath());
  TTable table(database);
  table.TableName = QFileInfo(path).fileName();
  table.Open();
  for (const auto& row : rows) {
    table.Insert();
    for (const auto& [name, value] : row) table.SetField(name, value);
    table.Post();
  }
}

QList<QList<std::pair<QString, QVariant>>> bookRows() {
  return {
      {{Col::Question, QStringLiteral("日本の首都は？")},
       {Col::Correct, QStringLiteral("東京")},
       {Col::Mistake1, QStringLiteral("大阪")},
       {Col::Mistake2, QStringLiteral("京都")},
       {Col::CorrectAnswer, QStringLiteral("1869年から")}},
      {{Col::Question, QStringLiteral("1+1は？")},
       {Col::Correct, QStringLiteral("2")},
       {Col::Mistake1, QStringLiteral("3")},
       {Col::Mistake2, QStringLiteral("11")}},
  };
}

void book(const QString& path, const QByteArray& password) {
  TableFile::create(path, Layouts::book(), password);
  appendRows(path, password, bookRows());
  shrink(path);
}

void copyCut(const QString& from, const QString& to, double share) {
  QFile in(from);
  QFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) die(to);
  const QByteArray bytes = in.readAll();
  out.write(bytes.left(qsizetype(bytes.size() * share)));
}

void ourTableWithSchema(const QString& path, const char* schema) {
  sql(path, QString::fromUtf8(schema));
  sql(path, QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2;")
                .arg(TableFile::kApplicationId)
                .arg(TableFile::kFormatVersion));
  shrink(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) die(QStringLiteral("usage: make_fuzz_corpus <folder>"));
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists() && !QDir().mkpath(out.path())) die(out.path());
  QTemporaryDir work;
  auto made = [&](const QString& name) { return QDir(work.path()).filePath(name); };

  try {
    // A good book, protected with the password the fuzz target registers.
    book(made(QStringLiteral("valid_book.kqb")), kFuzzPassword);
    // The same book cut short, and a book whose password is not registered.
    copyCut(made(QStringLiteral("valid_book.kqb")), made(QStringLiteral("truncated_book.kqb")),
            0.5);
    copyCut(made(QStringLiteral("valid_book.kqb")), made(QStringLiteral("zero_bytes.kqb")), 0);
    book(made(QStringLiteral("other_password.kqb")), kOtherPassword);

    // The user and result tables, with their indexes.
    const QString users = made(QStringLiteral("user_table.DB"));
    TableFile::create(users, Layouts::user());
    appendRows(
        users, {},
        {{{Col::UserName, QStringLiteral("山田")}}, {{Col::UserName, QStringLiteral("Ann")}}});
    shrink(users);
    const QString results = made(QStringLiteral("result_table.DB"));
    TableFile::create(results, Layouts::record());
    appendRows(results, {},
               {{{Col::UserID, 1},
                 {Col::BookName, QStringLiteral("算数")},
                 {Col::Rate, 66.7},
                 {Col::EDate, QDateTime(QDate(2024, 4, 1), QTime(9, 30))}}});
    shrink(results);

    // One of our tables with other columns than a book's.
    const QString otherColumns = made(QStringLiteral("other_columns.kqb"));
    TableFile::create(otherColumns, {{{QStringLiteral("ID"), FieldKind::AutoInc, 0},
                                      {QStringLiteral("Name"), FieldKind::Text, 10},
                                      {QStringLiteral("Score"), FieldKind::Float, 0}},
                                     {},
                                     false});
    appendRows(otherColumns, {}, {{{QStringLiteral("Name"), QStringLiteral("x")}}});
    shrink(otherColumns);

    // Our header over tables we do not know: an unsupported column kind, a
    // table without rowid, and a newer format version.
    ourTableWithSchema(made(QStringLiteral("unknown_kind.kqb")),
                       "CREATE TABLE data (Q BLOB); INSERT INTO data VALUES (x'00ff');");
    ourTableWithSchema(made(QStringLiteral("without_rowid.kqb")),
                       "CREATE TABLE data (Q TEXT(5) PRIMARY KEY) WITHOUT ROWID;");
    const QString future = made(QStringLiteral("future_version.kqb"));
    book(future, kFuzzPassword);
    sql(future, QStringLiteral("PRAGMA user_version=%1;").arg(TableFile::kFormatVersion + 1));

    // The good book as the first format made it: its protection is not
    // bound to the file.
    const QString first = made(QStringLiteral("first_format_book.kqb"));
    book(first, kFuzzPassword);
    sql(first,
        QStringLiteral("DROP TABLE identity; PRAGMA application_id=%1; PRAGMA user_version=%2;")
            .arg(TableFile::kApplicationId)
            .arg(TableFile::kFirstFormatVersion));
    shrink(first);

    // The good book with things planted in its schema: a trigger that
    // empties it on a write, and a view.
    const QString trigger = made(QStringLiteral("planted_trigger.kqb"));
    book(trigger, kFuzzPassword);
    sql(trigger,
        QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON data BEGIN DELETE FROM data; END;"));
    const QString view = made(QStringLiteral("planted_view.kqb"));
    book(view, kFuzzPassword);
    sql(view, QStringLiteral("CREATE VIEW everything AS SELECT * FROM data;"));

    // The good book with its journal switched to WAL in the header.
    const QString wal = made(QStringLiteral("wal_header.kqb"));
    book(wal, kFuzzPassword);
    sql(wal, QStringLiteral("PRAGMA journal_mode=WAL;"));

    // Another program's SQLite file, and a file that is not SQLite at all.
    sql(made(QStringLiteral("other_program.sqlite")),
        QStringLiteral(
            "PRAGMA page_size=512; CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
            "CREATE INDEX byBody ON notes (body); INSERT INTO notes (body) VALUES ('hello');"));
    QFile text(made(QStringLiteral("not_sqlite.txt")));
    if (!text.open(QIODevice::WriteOnly)) die(text.fileName());
    text.write(QStringLiteral("これはテーブルではありません。\n").toUtf8());
  } catch (const StoreError& error) {
    die(error.message());
  }

  for (const QString& name : QDir(work.path()).entryList(QDir::Files)) {
    if (name.endsWith(QStringLiteral("-journal")) || name.endsWith(QStringLiteral("-wal")) ||
        name.endsWith(QStringLiteral("-shm")))
      die(QStringLiteral("left behind: ") + name);
    QFile::remove(out.filePath(name));
    if (!QFile::copy(QDir(work.path()).filePath(name), out.filePath(name))) die(name);
  }
  return 0;
}
