#pragma once

#include <QString>
#include <QStringList>

#include "DataFolder.h"
#include "TableLayout.h"
#include "TextRules.h"

// One question of a book as plain values, and the book columns that hold
// them, in file order (all but QuestionID).
namespace BookQuestion {

using Question = DataFolder::Question;

// Number of text columns of a book: question, right answer, two wrong
// answers and the explanation.
constexpr int kFieldCount = 5;

// The values in column order.
QStringList values(const Question& question);
// The question made of up to five values in column order; missing ones are
// empty.
Question fromValues(const QStringList& values);

// The book's text columns (name, capacity) in column order.
const QList<FieldDef>& fields();

// Japanese name of the text column `index` ("問題", "正解", "誤答1", ...).
QString columnTitle(int index);

// Whether the text column `index` may hold line breaks and tabs: the
// question and the explanation are memos in the editor, the answers one
// line each. Every way into a book (import, older tables) holds to it.
TextRules::LineBreaks lineBreaksOf(int index);

}  // namespace BookQuestion
