#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "BookQuestion.h"

class Progress;
class TSession;

// Whole-book reading and writing with plain statements: one SELECT for all
// rows, one prepared INSERT in one transaction for many. The row cursor
// (TTable) is for the windows; this is for imports and exports, where it
// would take seconds for a large book. Books are opened through
// openTableFile, so every check of a table applies, and a protected book
// needs a password registered in `session`.
namespace BookBulk {

struct Row {
  qint64 id = 0;  // QuestionID
  BookQuestion::Question question;
};

// Hands the questions to write, in order, to `add`: a source that need not
// hold them all.
using Add = std::function<void(const BookQuestion::Question&)>;
using Source = std::function<void(const Add& add)>;

// Every row of the book in ascending QuestionID. Throws StoreError when the
// file is not a book (its column names differ from the template's).
QList<Row> readRows(const QString& bookPath, const TSession& session);
// The same rows handed to `visit` one at a time, without holding them all.
void forEachRow(const QString& bookPath, const TSession& session,
                const std::function<void(const Row&)>& visit);

// What append() may take for granted of the values it is handed.
enum class Values {
  // Nothing: each is stored by the store's rule (FieldValue::storedText).
  AsGiven,
  // Rows an import judged without a problem (QuestionImport): marks in their
  // code page 932 forms, every character with a form, and no value longer
  // than its column of BookQuestion::fields(). They are stored as they are,
  // in every column at least that wide; the store's rule runs for the others.
  Judged,
};

// Appends the questions of `source` to the book in one transaction, each
// value stored as the store stores it (marks mapped to their code page 932
// forms, cut to the column's capacity; a character without a form refused),
// and QuestionIDs assigned by the book. Returns how many were written. When
// `progress` is cancelled (asked every 1000 rows) it throws StoreError with
// StoreCause::Cancelled; then, as on any error, nothing is written.
qint64 append(const QString& bookPath, const TSession& session, const Source& source,
              Progress& progress, Values values = Values::AsGiven);

// Stores `rows` with their own QuestionIDs into a book that has none of
// them, in one transaction, and makes sure later rows are numbered after
// `nextIdAtLeast - 1` as well as after every stored id, so that no number is
// ever given twice.
void insertWithIds(const QString& bookPath, const TSession& session, const QList<Row>& rows,
                   qint64 nextIdAtLeast = 0);

}  // namespace BookBulk
