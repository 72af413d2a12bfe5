#pragma once

#include <QStringList>
#include <ostream>

// The book commands of korubera-setup: questions in and out of books as
// comma- or tab-separated files or the formats of learning platforms (the
// older program's tables: OldFolderCommands). Each takes the arguments after
// its command name, prints what it did to `out`, returns false when the
// arguments do not fit
// (the caller shows the usage) and throws StoreError when it cannot finish.
// The data folder's maintenance word ([Admin] WordHash) opens its books.
namespace BookCommands {

// Usage lines of the book commands, import-old's included, for
// korubera-setup's usage text.
extern const char kUsage[];

// import-book FOLDER FILE BOOK.kqb [--good-rows-only] [--encoding=utf-8|cp932|utf-16]
//             [--header|--no-header] [--accept-encoding-warning] [--format=NAME]
// FILE is CSV or tab-separated text, Moodle XML, GIFT, Aiken, a QTI 2.1 item
// or package: as --format names it (BookFormats::byName), otherwise as its
// name and content say.
// Makes a new book from the template of FOLDER when BOOK.kqb does not exist
// and appends to it otherwise. Prints the problems and warnings of the file
// one a line with their line numbers (the first few hundred, then how many
// more). When a row has a problem nothing is written and StoreError is
// thrown, unless --good-rows-only is given: then the rows without a problem
// are imported. When the text reads as if the encoding were wrong or mixed,
// nothing is written either, unless --accept-encoding-warning is given.
// --header and --no-header say whether the first row names the columns.
bool importBook(const QStringList& arguments, std::ostream& out);

// export-book FOLDER BOOK.kqb FILE [--encoding=utf-8|cp932] [--format=NAME]
// Writes the book's questions in the format --format names or FILE's
// extension says (CSV when it says none): CSV in UTF-8 with a byte order
// mark unless code page 932 is asked for, GIFT and Aiken in UTF-8 or code
// page 932, XML in UTF-8 only. Prints what the format could not carry.
bool exportBook(const QStringList& arguments, std::ostream& out);

// The data folder's maintenance word hash ([Admin] WordHash), which opens
// its books; throws StoreError (NoWord) when the folder has none.
QByteArray passwordOf(const QString& folder);

}  // namespace BookCommands
