#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "BookQuestion.h"

class TSession;

// The quality checks of questions: things that are allowed in a book but are
// most likely mistakes. They are warnings for the user to look at and pass;
// nothing is ever changed by them. The import preview, the check of a whole
// book ("問題集の点検") and the editor's check of a posted row all use these.
namespace BookQuality {

enum class Kind {
  Empty,              // the question or an answer is empty
  OnlySpaces,         // a value consists of spaces only
  SameAnswers,        // two of the three answers are the same
  DuplicateQuestion,  // the question is in the book already
};

struct Warning {
  int row = 0;      // index of the row in the list checked
  int column = -1;  // text column (0 question ... 4 explanation), -1 for the row
  Kind kind = Kind::Empty;
  QString message;  // Japanese, for people
};

// What makes two questions "the same": equal after trimming spaces and
// folding full-width and half-width forms (NFKC).
QString questionKey(const QString& question);

// The checks of one row on its own (all but duplicates); `row` is put into
// the warnings.
QList<Warning> checkRow(const BookQuestion::Question& question, int row = 0);

// Every check on a whole book: each row, and each question that an earlier
// row already has (the warning names that row, counted from 1).
QList<Warning> checkBook(const QList<BookQuestion::Question>& questions);

// The checks of one row that is being posted into the book at `bookPath`:
// the row's own checks and whether another row of the book has the same
// question. `ownId` is the row's QuestionID when it is already in the book
// (so that it is not compared with itself), nothing for a new row. Throws
// StoreError when the book cannot be read.
QList<Warning> checkPostedRow(const QString& bookPath, const TSession& session,
                              const BookQuestion::Question& question, std::optional<qint64> ownId);

}  // namespace BookQuality
