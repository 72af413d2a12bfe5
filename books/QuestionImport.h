#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "BookQuestion.h"
#include "TextEncoding.h"

// Reading questions from comma- or tab-separated text (the columns question,
// right answer, wrong answer 1, wrong answer 2 and, optionally, explanation)
// and judging every row before anything is written: the preview that the
// import dialog shows and the import command prints.
//
// A first row is a header, and skipped, when each of its fields names its
// column in English or Japanese (letter case, spaces and full-width forms
// aside): "Question, Correct, Mistake1, Mistake2, CorrectAnswer" (the
// columns' own names), "Question, Correct, Wrong1, Wrong2, Explanation", or
// "問題, 正解, 誤答1, 誤答2, 解説"; the last column may be left out.
namespace QuestionImport {

// A problem keeps its row out of the import; a warning is for the user to
// look at and pass.
enum class Level { Problem, Warning };

struct Issue {
  int line = 0;    // line of the file where the row starts, from 1
  int column = 0;  // field of the row, from 1; 0 for the row as a whole
  Level level = Level::Problem;
  QString message;  // Japanese, for people
};

struct Row {
  int line = 0;
  // The values as they would be stored: marks mapped to their code page 932
  // forms, not yet cut.
  BookQuestion::Question question;
  QList<Issue> issues;

  bool hasProblem() const;
};

struct Preview {
  TextEncoding encoding = TextEncoding::Utf8;
  bool encodingDetected = true;  // false when the caller chose the encoding
  QChar separator = u',';
  bool hasHeader = false;
  QList<Row> rows;

  // The rows without a problem, in file order.
  QList<BookQuestion::Question> goodRows() const;
  int goodRowCount() const;
  int problemRowCount() const;
  int warningCount() const;
  QList<Issue> issues() const;  // every issue of every row, in file order
};

// Judges the questions of `bytes`, read as `encoding` or, when none is
// given, as detected. `bookQuestions` are the questions of the book the rows
// would be appended to (none for a new book): a row whose question is there
// already is a problem, as is one that an earlier good row of the file has.
Preview preview(const QByteArray& bytes, std::optional<TextEncoding> encoding = std::nullopt,
                const QStringList& bookQuestions = {});

// The file at `path` read whole; throws StoreError naming it when it cannot
// be read.
QByteArray readFile(const QString& path);

// One line for people: "12 行目 2 列 (正解): 正解がありません".
QString describe(const Issue& issue);

}  // namespace QuestionImport
