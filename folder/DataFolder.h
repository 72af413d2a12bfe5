#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Settings;

// The data folder beside the executable: the shared tables, the template, the
// sample book, and the maintenance word whose hash protects the template and
// every book.
namespace DataFolder {

struct Question {
  QString question;
  QString correct;
  QString mistake1;
  QString mistake2;
  QString explanation;  // CorrectAnswer; may be empty

  friend bool operator==(const Question&, const Question&) = default;
};

// Reads questions from UTF-8 text: a header line naming the columns Question,
// Correct, Mistake1, Mistake2, CorrectAnswer, then one question per line with
// the five values separated by tabs (blank lines are skipped). Throws
// StoreError naming `source` and the line when a line has another number of
// columns, a required value is empty, a value has no code page 932 form or
// does not fit its column.
QList<Question> parseQuestions(const QByteArray& text, const QString& source);

// Refuses (StoreError) a maintenance word that cannot be typed at the login:
// empty, with a character without a code page 932 form, or longer than the
// login's 255 bytes.
void requireUsableWord(const QString& word);

// Creates what is missing of the data folder (and the folder itself):
// Krecord.DB, Kuser.DB, TableDef.DB (protected by `password`, no rows) and
// "サンプル問題集.kqb" (protected, holding `sample`). Files already there are
// left as they are, but must open (the protected ones with `password`), so
// that the folder works afterwards. `password` is the maintenance word's hash.
// Each table is made under a hidden temporary name and renamed into place
// when complete, so a run killed part-way leaves no half-made table; what it
// left under the temporary names is removed by the next run.
// Returns the full paths of the files created.
QStringList create(const QString& folder, const QByteArray& password,
                   const QList<Question>& sample);

// Changes the maintenance word. `currentWord` must be the word `settings`
// keep; then the template of `folder` (which must exist), its sample book
// (when it exists) and `books` are protected by the new word's hash, and the
// new word is stored in `settings` with the folder's salt. Every table is checked before any is
// changed; the change itself is WordChange::change, so either all change or none does, also when
// the process is killed part-way. Returns the full paths of the tables protected anew.
QStringList changeWord(const QString& folder, Settings& settings, const QString& currentWord,
                       const QString& newWord, const QStringList& books);

}  // namespace DataFolder
