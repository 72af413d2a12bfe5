#include "BookBulk.h"

#include <sqlite3.h>

#include <QStringEncoder>
#include <array>

#include "FieldValue.h"
#include "Progress.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableConnection.h"
#include "TableSchema.h"
#include "WriteBack.h"

namespace BookBulk {
namespace {

// How often the progress is told, in rows.
constexpr int kProgressStep = 1000;
// How often the disk is set to write the rows stored so far, in rows: a few
// hundred kilobytes of pages each time.
constexpr int kWriteBackStep = 2048;

// Refuses a table whose column names differ from the template's: the same
// test a book passes when it is chosen.
void requireBook(const TableConnection& table) {
  QStringList names;
  for (const FieldDef& field : table.fields) names.append(field.name);
  QStringList expected;
  for (const FieldDef& field : Layouts::book().fields) expected.append(field.name);
  if (names != expected)
    throwStoreError(table.db.path(), StoreAction::Open, StoreCause::ColumnMismatch,
                    QStringLiteral("問題集ではありません (列が %1 です)")
                        .arg(names.join(QStringLiteral(", "))));
}

TableConnection openBook(const QString& path, TableAccess access, const TSession& session) {
  TableConnection table = openTableFile(path, access, session);
  requireBook(table);
  return table;
}

// The text columns as the file declares them (capacities from the file).
QList<FieldDef> textFields(const TableConnection& table) {
  return table.fields.mid(1, BookQuestion::kFieldCount);
}

QString columnList(const QList<FieldDef>& fields) {
  QStringList names;
  for (const FieldDef& field : fields) names.append(quoteIdentifier(field.name));
  return names.join(QStringLiteral(", "));
}

using Trusted = std::array<bool, BookQuestion::kFieldCount>;

// The columns whose judged values are stored as they are: those at least as
// wide as the import judged them against.
Trusted trustedColumns(const QList<FieldDef>& fields, Values values) {
  Trusted trusted{};
  if (values != Values::Judged) return trusted;
  for (int c = 0; c < fields.size(); ++c)
    trusted[c] = fields[c].capacity >= BookQuestion::fields()[c].capacity;
  return trusted;
}

// The UTF-8 of the values of one row, kept until the statement has run so
// that SQLite need not copy it. Each column's buffer is reused from row to
// row: no allocation per value.
class RowText {
 public:
  QByteArrayView encode(int column, const QString& value) {
    QByteArray& buffer = utf8_[column];
    const qsizetype room = encoder_.requiredSpace(value.size());
    if (buffer.size() < room) buffer.resize(room);
    const char* end = encoder_.appendToBuffer(buffer.data(), value);
    return QByteArrayView(buffer.constData(), end - buffer.constData());
  }

 private:
  QStringEncoder encoder_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
  QByteArray utf8_[BookQuestion::kFieldCount];
};

// Binds the five values as the store stores them.
void bindQuestion(SqliteStmt& insert, int firstIndex, const QList<FieldDef>& fields,
                  const BookQuestion::Question& question, const QString& path, RowText& text,
                  const Trusted& trusted = {}) {
  const QString* values[] = {&question.question, &question.correct, &question.mistake1,
                             &question.mistake2, &question.explanation};
  for (int c = 0; c < fields.size(); ++c) {
    const QByteArrayView utf8 = text.encode(
        c, trusted[c] ? *values[c] : FieldValue::storedText(fields[c], *values[c], path));
    const int rc = sqlite3_bind_text(insert.get(), firstIndex + c, utf8.data(),
                                     static_cast<int>(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) throwSqliteError(path, StoreAction::Write, rc);
  }
}

}  // namespace

void forEachRow(const QString& bookPath, const TSession& session,
                const std::function<void(const Row&)>& visit) {
  const TableConnection table = openBook(bookPath, TableAccess::ReadOnly, session);
  const QList<FieldDef> fields = textFields(table);
  SqliteStmt select =
      table.db.prepare(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                           .arg(quoteIdentifier(table.fields[0].name), columnList(fields),
                                quoteIdentifier(TableSchema::kTableName)),
                       StoreAction::Read);
  Row row;
  QString* values[] = {&row.question.question, &row.question.correct, &row.question.mistake1,
                       &row.question.mistake2, &row.question.explanation};
  while (select.step(StoreAction::Read)) {
    row.id = select.columnInt64(0);
    for (int c = 0; c < fields.size(); ++c) *values[c] = select.columnText(c + 1);
    visit(row);
  }
}

QList<Row> readRows(const QString& bookPath, const TSession& session) {
  QList<Row> rows;
  forEachRow(bookPath, session, [&](const Row& row) { rows.append(row); });
  return rows;
}

qint64 append(const QString& bookPath, const TSession& session, const Source& source,
              Progress& progress, Values values) {
  const TableConnection table = openBook(bookPath, TableAccess::ReadWrite, session);
  const QList<FieldDef> fields = textFields(table);
  const Trusted trusted = trustedColumns(fields, values);
  qint64 written = 0;
  // The pages SQLite has put into the file go to the disk while the rows
  // after them are made, instead of all at the commit's sync.
  const WriteBack writeBack(table.db);
  table.db.writeTransaction([&] {
    SqliteStmt insert =
        table.db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?)")
                             .arg(quoteIdentifier(TableSchema::kTableName), columnList(fields)),
                         StoreAction::Write);
    RowText text;
    source([&](const BookQuestion::Question& question) {
      // Thrown inside the transaction, the error rolls it back.
      if (written % kProgressStep == 0 && progress.cancelled())
        throwStoreError(bookPath, StoreAction::Write, StoreCause::Cancelled);
      bindQuestion(insert, 1, fields, question, bookPath, text, trusted);
      insert.step(StoreAction::Write);
      insert.reset();
      if (++written % kWriteBackStep == 0) writeBack.start();
    });
    if (progress.cancelled()) throwStoreError(bookPath, StoreAction::Write, StoreCause::Cancelled);
  });
  return written;
}

void insertWithIds(const QString& bookPath, const TSession& session, const QList<Row>& rows,
                   qint64 nextIdAtLeast) {
  const TableConnection table = openBook(bookPath, TableAccess::ReadWrite, session);
  const QList<FieldDef> fields = textFields(table);
  const QString data = quoteIdentifier(TableSchema::kTableName);
  table.db.writeTransaction([&] {
    SqliteStmt insert =
        table.db.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?, ?, ?, ?, ?)")
                             .arg(data, quoteIdentifier(table.fields[0].name), columnList(fields)),
                         StoreAction::Write);
    RowText text;
    for (const Row& row : rows) {
      insert.bind(1, row.id);
      bindQuestion(insert, 2, fields, row.question, bookPath, text);
      insert.step(StoreAction::Write);
      insert.reset();
    }
    // SQLite raises the sequence to the largest id inserted; a larger number
    // that the old table had already given out is kept as well.
    if (nextIdAtLeast > 1) {
      for (const QString& sql :
           {QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :name, 0 WHERE NOT "
                           "EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :name)"),
            QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, :seq) WHERE name = :name")}) {
        SqliteStmt statement = table.db.prepare(sql, StoreAction::Write);
        statement.bind(":name", TableSchema::kTableName);
        statement.bind(":seq", nextIdAtLeast - 1);
        statement.step(StoreAction::Write);
      }
    }
  });
}

}  // namespace BookBulk
