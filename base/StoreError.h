#pragma once

#include <QString>
#include <stdexcept>

// What the store was doing when something failed; it picks the wording of the
// error ("<file> を開けません: ...").
enum class StoreAction { Open, Read, Write, Create, Query, Edit, Load, Save, None };

// Why an operation failed, for callers and tests that must tell failures
// apart; the Japanese message is for people.
enum class StoreCause {
  // Results of the table engine.
  NotATable,     // not one of our tables (or not SQLite at all)
  Corrupt,       // damaged file
  CannotAccess,  // the engine cannot open the file
  Busy,          // locked by another program
  ReadOnly,      // the file or the medium is read-only
  DiskFull,
  IoError,
  AccessDenied,
  OutOfMemory,
  Constraint,
  Engine,  // any other engine error
  // Files and folders.
  Missing,            // no such file or folder
  IsFolder,           // a folder where a file is expected
  NotRegularFile,     // a FIFO, device or socket where a file is expected
  Exists,             // the file is there already and may not be replaced
  UnsupportedFormat,  // a format version or journal mode the store does not read
  UnexpectedSchema,   // triggers, views or tables the program never creates
  Unwritable,         // a file could not be written (its old content is kept)
  // Protection and the maintenance word.
  NoPassword,         // protected, and no password is registered
  WrongPassword,      // protected by a password that is not registered
  ProtectionDamaged,  // the protection is missing, damaged or not the file's own
  NotProtected,       // a protected table was expected
  CryptoUnavailable,  // libsodium cannot be used
  NoWord,             // no maintenance word is configured
  WrongWord,          // the maintenance word given does not match
  UnusableWord,       // the word cannot be typed at the login
  WordNotEntered,     // no word was given
  WordsDiffer,        // the two entries of a new word differ
  // Columns, rows and values.
  NoColumns,
  MissingColumn,
  UnsupportedColumn,
  ColumnMismatch,  // a column whose kind or capacity differs from the layout
  MissingIndex,
  NotAKey,
  AutoIncrement,  // an auto-increment column cannot be set
  BadValue,       // a value that does not fit its column's kind
  Unmappable,     // a character without a code page 932 form
  NotOpen,
  ReadOnlyTable,  // the table was opened read-only
  NotEditing,
  NoRow,
  RowDeleted,  // the row was deleted by another program
  RowChanged,  // the row was changed by another program since it was read
  KeySearch,   // keyed search used out of order or without a key
  // Text read from files.
  BadText,
  TooLarge,   // past a stated limit of size, rows or entries, refused before it is read
  Refused,    // a value, file or target the program refuses on purpose (the message says why)
  Cancelled,  // the user stopped a long operation
  // Anything else (messages of Qt and the system).
  Other,
};

// The one error type of the store. Its message is Japanese, names the file
// concerned and says what went wrong; the windows show it as it stands.
class StoreError : public std::runtime_error {
 public:
  // "<file> <action>: <detail>", e.g. "/x/Kuser.DB を開けません: ファイルが壊れています";
  // without a detail "<file> <action>"; without a file just the detail.
  // An empty detail takes the cause's standard wording, except for
  // StoreCause::Unwritable, whose message is the action alone.
  StoreError(StoreCause cause, const QString& file, StoreAction action, const QString& detail = {});
  // An error not about one file: the message as it stands.
  StoreError(StoreCause cause, const QString& message);

  StoreCause cause() const noexcept { return cause_; }
  const QString& file() const noexcept { return file_; }
  const QString& message() const noexcept { return message_; }

 private:
  StoreCause cause_;
  QString file_;
  QString message_;
};

// The standard Japanese wording of a cause ("ファイルが壊れています").
QString storeCauseText(StoreCause cause);

// Builds and throws the store's error for `path`: the one way errors naming
// a file are made.
[[noreturn]] void throwStoreError(const QString& path, StoreAction action, StoreCause cause,
                                  const QString& detail = {});
