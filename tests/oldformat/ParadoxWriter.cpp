/*
 * Builds Paradox tables with pxlib, so tests can have old-format data made to measure. A caller
 * passes a column list, often one of the ready-made layouts at the end, and rows whose values
 * follow the same order; the rows go in through pxlib, and the finished file is then reopened to
 * patch two header fields directly. Problems are reported through gtest assertions, so the code
 * has to run inside a test.
 */
#include "ParadoxWriter.h"

#include <gtest/gtest.h>
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <QDateTime>
#include <QFile>
#include <cstdlib>
#include <cstring>

#include "Cp932.h"

namespace ParadoxWriter {
namespace {

// The switch has no default, so a compiler can warn when a new Kind is left out. The last return
// is reached only by a value outside the enum.
char typeOf(Kind kind) {
  switch (kind) {
    case Kind::AutoInc:
      return pxfAutoInc;
    case Kind::Long:
      return pxfLong;
    case Kind::Alpha:
      return pxfAlpha;
    case Kind::Number:
      return pxfNumber;
    case Kind::Timestamp:
      return pxfTimestamp;
    case Kind::Date:
      return pxfDate;
  }
  return pxfAlpha;
}

// Width of the field in the record, in bytes. Only Alpha uses the column's own length, and as text
// is stored in code page 932, a length of 20 holds ten two-byte characters.
int lengthOf(const Column& column) {
  switch (column.kind) {
    case Kind::Alpha:
      return column.length;
    case Kind::AutoInc:
    case Kind::Long:
    case Kind::Date:
      return 4;
    case Kind::Number:
    case Kind::Timestamp:
      return 8;
  }
  return 0;
}

// Offsets in a Paradox header: the last auto-increment number, and the
// code page.
constexpr qint64 kAutoIncOffset = 0x49;
constexpr qint64 kCodePageOffset = 0x6A;

// Overwrites bytes in place, lowest first: 932 is 0x03A4 and is stored as A4 03. A failed
// assertion leaves only this helper, not its caller.
void putLittleEndian(QFile& file, qint64 offset, qint64 number, int bytes) {
  ASSERT_TRUE(file.seek(offset));
  QByteArray data;
  for (int i = 0; i < bytes; ++i) data.append(char((number >> (8 * i)) & 0xff));
  ASSERT_EQ(file.write(data), bytes);
}

}  // namespace

// Each row needs at least as many values as there are columns, since they are read by index. An
// empty password sets none, and a lastAutoIncrement of 0 keeps the counter pxlib wrote.
void write(const QString& path, const QList<Column>& columns, const QList<QVariantList>& rows,
           const QByteArray& password, qint64 lastAutoIncrement) {
  pxdoc_t* doc = PX_new();
  // pxlib takes the field list and frees it with the document.
  auto* fields = static_cast<pxfield_t*>(malloc(sizeof(pxfield_t) * columns.size()));
  for (int c = 0; c < columns.size(); ++c) {
    // The names are copied with strdup because the temporary Latin-1 arrays are gone at the end of
    // the statement.
    fields[c].px_fname = strdup(columns[c].name.toLatin1().constData());
    fields[c].px_ftype = typeOf(columns[c].kind);
    fields[c].px_flen = lengthOf(columns[c]);
    fields[c].px_fdc = 0;
  }
  ASSERT_EQ(PX_create_file(doc, fields, static_cast<int>(columns.size()),
                           QFile::encodeName(path).constData(), pxfFileTypIndexDB),
            0);
  if (!password.isEmpty()) PX_set_parameter(doc, "password", password.constData());
  QList<QByteArray> texts;  // kept until the record is written
  for (const QVariantList& row : rows) {
    QList<pxval_t*> values;
    texts.clear();
    for (int c = 0; c < columns.size(); ++c) {
      const QVariant& value = row[c];
      pxval_t* v = nullptr;
      // A null timestamp takes the other branch, where it is only marked as null.
      if (columns[c].kind == Kind::Timestamp && !value.isNull()) {
        const QDateTime t = value.toDateTime();
        v = PX_make_timestamp(doc, t.date().year(), t.date().month(), t.date().day(),
                              t.time().hour(), t.time().minute(), t.time().second());
      } else {
        // Zeroed memory, so a null value carries nothing but its type and the null mark.
        v = static_cast<pxval_t*>(calloc(1, sizeof(pxval_t)));
        v->type = typeOf(columns[c].kind);
        v->isnull = value.isNull();
        if (columns[c].kind == Kind::Alpha && !value.isNull()) {
          texts.append(cp932::encode(value.toString()));
          // Points into the array held by texts. Later appends may move the list's entries but not
          // their character data, so the pointer stays good until texts is cleared for the next
          // row.
          v->value.str.val = texts.last().data();
          v->value.str.len = static_cast<int>(texts.last().size());
        } else if (columns[c].kind == Kind::Number) {
          v->value.dval = value.toDouble();
        } else if (columns[c].kind == Kind::Date) {
          // Days from 1 January of the year 1, which is day 1.
          v->value.lval = static_cast<long>(QDate(1, 1, 1).daysTo(value.toDate()) + 1);
        } else {
          v->value.lval = static_cast<long>(value.toLongLong());
        }
      }
      values.append(v);
    }
    // An expectation and not an assertion, so a refused record is reported while the values are
    // still freed and the document closed.
    EXPECT_GE(PX_insert_record(doc, values.data()), 0);
    // Frees the value structures only; the characters of Alpha values belong to texts.
    for (pxval_t* v : values) free(v);
  }
  // pxlib must be finished with the file before the header is patched below.
  PX_close(doc);
  PX_delete(doc);

  QFile file(path);
  // ReadWrite keeps the content, whereas WriteOnly alone would truncate the table just written.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  putLittleEndian(file, kCodePageOffset, 932, 2);
  if (lastAutoIncrement > 0) putLittleEndian(file, kAutoIncOffset, lastAutoIncrement, 4);
}

// Rows for a book follow this order: number, question, right answer, two wrong ones, explanation.
QList<Column> bookColumns() {
  return {{QStringLiteral("QuestionID"), Kind::AutoInc},
          {QStringLiteral("Question"), Kind::Alpha, 200},
          {QStringLiteral("Correct"), Kind::Alpha, 20},
          {QStringLiteral("Mistake1"), Kind::Alpha, 20},
          {QStringLiteral("Mistake2"), Kind::Alpha, 20},
          {QStringLiteral("CorrectAnswer"), Kind::Alpha, 50}};
}

QList<Column> userColumns() {
  return {{QStringLiteral("UserID"), Kind::AutoInc}, {QStringLiteral("UserName"), Kind::Alpha, 20}};
}

// UserID is a plain Long here, not a counter, so several results can name the same user.
QList<Column> recordColumns() {
  return {{QStringLiteral("UserID"), Kind::Long},
          {QStringLiteral("BookName"), Kind::Alpha, 20},
          {QStringLiteral("Rate"), Kind::Number},
          {QStringLiteral("EDate"), Kind::Timestamp}};
}

}  // namespace ParadoxWriter
