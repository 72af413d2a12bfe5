#pragma once

#include <QString>

class TSession;

// How a quiz takes its questions from a book: all of them or a number drawn
// at random for each quiz (出題数), in the book's order or shuffled for each
// quiz (出題順). The default is what a quiz always did: every question, in
// the book's order.
struct DrawSettings {
  int count = 0;  // questions drawn for each quiz; 0 for all of them
  bool shuffled = false;

  bool drawsAll() const { return count == 0 && !shuffled; }
  friend bool operator==(const DrawSettings&, const DrawSettings&) = default;
};

// A book's draw settings, kept in its own file (the one-row table `draw`)
// so that they travel with it when it is copied or published. A book
// without the table draws by the default, and reading never adds it.
namespace BookDraw {

// The settings of the book file at `bookPath`; the default when it keeps
// none. Throws StoreError naming the file: the store's own refusals (not a
// book, a `draw` table declared otherwise) and BadValue for a draw table
// that does not hold exactly one row of a count ≥ 0 and a shuffled flag of
// 0 or 1.
DrawSettings read(const QString& bookPath, const TSession& session);

// Stores `settings` in the book file at `bookPath`, adding the table when the
// book has none, in one transaction. A negative count is refused (BadValue).
// Throws StoreError naming the file.
void write(const QString& bookPath, const TSession& session, const DrawSettings& settings);

}  // namespace BookDraw
