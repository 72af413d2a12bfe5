/*
 * Describes the program's tables as constant data. Each function builds its layout on the first
 * call and returns a reference to that one object, which lives until the program ends.
 * TableFile::create takes such a layout to make a new file.
 */
#include "TableLayout.h"

namespace Layouts {

// The one layout here that is protected, so TableFile::create refuses it without a password.
// Capacities count code page 932 bytes: 200 holds 200 ASCII letters, but only 100 two-byte kanji.
const TableLayout& book() {
  static const TableLayout layout{
      {
          {Col::QuestionID, FieldKind::AutoInc, 0},
          {Col::Question, FieldKind::Text, 200},
          {Col::Correct, FieldKind::Text, 20},
          {Col::Mistake1, FieldKind::Text, 20},
          {Col::Mistake2, FieldKind::Text, 20},
          {Col::CorrectAnswer, FieldKind::Text, 50},
      },
      {},
      true,
  };
  return layout;
}

const TableLayout& user() {
  static const TableLayout layout{
      {
          {Col::UserID, FieldKind::AutoInc, 0},
          {Col::UserName, FieldKind::Text, 20},
      },
      {{QStringLiteral("UserName"), Col::UserName}},
      false,
  };
  return layout;
}

// UserID is a plain Integer here, not AutoInc, so one user can have many rows.
const TableLayout& record() {
  static const TableLayout layout{
      {
          {Col::UserID, FieldKind::Integer, 0},
          {Col::BookName, FieldKind::Text, 20},
          {Col::Rate, FieldKind::Float, 0},
          {Col::EDate, FieldKind::DateTime, 0},
      },
      {{QStringLiteral("BookName"), Col::BookName}},
      false,
  };
  return layout;
}

// BookName has the same capacity as in record(), so a long name is cut at the same byte in both
// tables and still compares equal.
const TableLayout& answer() {
  static const TableLayout layout{
      {
          {Col::UserID, FieldKind::Integer, 0},
          {Col::BookName, FieldKind::Text, 20},
          {Col::EDate, FieldKind::DateTime, 0},
          {Col::QuestionNo, FieldKind::Integer, 0},
          {Col::QuestionID, FieldKind::Integer, 0},
          {Col::Question, FieldKind::Text, 200},
          {Col::Correct, FieldKind::Text, 20},
          {Col::Mistake1, FieldKind::Text, 20},
          {Col::Mistake2, FieldKind::Text, 20},
          {Col::Choice, FieldKind::Integer, 0},
          {Col::Button, FieldKind::Integer, 0},
          {Col::Seconds, FieldKind::Float, 0},
          {Col::Kind, FieldKind::Integer, 0},
      },
      // By book for the question analysis; by EDate (nearly unique) for the
      // answers of one result; by user for one learner's answers, which the
      // memory model replays without reading the results.
      {{QStringLiteral("BookName"), Col::BookName},
       {QStringLiteral("EDate"), Col::EDate},
       {QStringLiteral("UserID"), Col::UserID}},
      false,
  };
  return layout;
}

}  // namespace Layouts
