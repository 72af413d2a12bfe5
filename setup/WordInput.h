#pragma once

#include <QString>

// Reads the maintenance word from standard input: without echo when it is a
// terminal (the prompt goes to standard error), a plain line otherwise, so
// that scripts can pipe it in. The word is never printed.
namespace WordInput {

// Shows `prompt` and reads one line. Throws StoreError when the input ends.
QString ask(const QString& prompt);

// Asks for a new word twice; throws StoreError when the two differ or the
// word cannot be used at the login.
QString askNew(const QString& prompt);

}  // namespace WordInput
