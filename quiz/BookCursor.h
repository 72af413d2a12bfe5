#pragma once

#include <QString>

#include "FolderTable.h"

class TSession;

// Positions of the book table's columns. The quiz reads them by position, so
// the physical order of the columns is part of the book format.
namespace BookColumn {
constexpr int QuestionID = 0;
constexpr int Question = 1;
constexpr int Correct = 2;
constexpr int Mistake1 = 3;
constexpr int Mistake2 = 4;
constexpr int CorrectAnswer = 5;
}  // namespace BookColumn

// A book's table opened read-only through a connection to the book's folder,
// with the cursor on its first row. Destroying it closes the table and the
// connection.
class BookCursor {
 public:
  // `bookPath` is the book file's full path, `bookName` its book name; the
  // table opened is the book name followed by ".kqb" in the book's folder.
  // Throws StoreError when the folder or the table cannot be opened.
  BookCursor(TSession& session, const QString& bookPath, const QString& bookName);
  BookCursor(const BookCursor&) = delete;
  BookCursor& operator=(const BookCursor&) = delete;

  TTable& table() { return opened_.table(); }

 private:
  FolderTable opened_;
};
