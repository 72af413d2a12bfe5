#pragma once

#include <QList>
#include <QString>

// Kinds of column a table can have. In the file each is a declared SQLite
// type: AutoInc is "INTEGER PRIMARY KEY AUTOINCREMENT" (numbers are never
// reused), Integer "LONG", Text "TEXT(n)", Float "NUMBER", DateTime "TIMESTAMP".
enum class FieldKind { AutoInc, Integer, Text, Float, DateTime };

struct FieldDef {
  QString name;
  FieldKind kind = FieldKind::Text;
  int capacity = 0;  // bytes of code page 932 for Text, 0 otherwise

  friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

struct IndexDef {
  QString name;    // the index's name, as given to TTable::IndexName
  QString column;  // the one column it orders by
};

struct TableLayout {
  QList<FieldDef> fields;  // in physical order
  QList<IndexDef> indexes;
  bool isProtected = false;  // opens only with a registered password
};

// The layouts of the program's tables.
namespace Layouts {
// Book tables (".kqb") and the template TableDef.DB:
// QuestionID, Question(200), Correct(20), Mistake1(20), Mistake2(20), CorrectAnswer(50).
const TableLayout& book();
// Kuser.DB: UserID (auto-increment), UserName(20), index "UserName".
const TableLayout& user();
// Krecord.DB: UserID, BookName(20), Rate, EDate, index on BookName.
const TableLayout& record();
// Kanswer.DB, one row per answer of a stored quiz: the result it belongs to
// (UserID, BookName(20), EDate, as in its Krecord.DB row), QuestionNo (its
// place in the book when it was taken), QuestionID, the texts as shown
// (Question(200), Correct(20), Mistake1(20), Mistake2(20)), Choice (0 the
// right answer, 1 the first wrong, 2 the second wrong), Button (1..3),
// Seconds and Kind (0 or missing: an answer of a quiz, 1: of a review, which
// has no Krecord.DB row); indexes on BookName, EDate and UserID. Files made
// before Kind existed lack it and the UserID index until a review is first
// stored in them (AnswerTable).
const TableLayout& answer();
}  // namespace Layouts

// Column names, so that no window spells them twice.
namespace Col {
inline const QString QuestionID = QStringLiteral("QuestionID");
inline const QString Question = QStringLiteral("Question");
inline const QString Correct = QStringLiteral("Correct");
inline const QString Mistake1 = QStringLiteral("Mistake1");
inline const QString Mistake2 = QStringLiteral("Mistake2");
inline const QString CorrectAnswer = QStringLiteral("CorrectAnswer");
inline const QString UserID = QStringLiteral("UserID");
inline const QString UserName = QStringLiteral("UserName");
inline const QString BookName = QStringLiteral("BookName");
inline const QString Rate = QStringLiteral("Rate");
inline const QString EDate = QStringLiteral("EDate");
inline const QString QuestionNo = QStringLiteral("QuestionNo");
inline const QString Choice = QStringLiteral("Choice");
inline const QString Button = QStringLiteral("Button");
inline const QString Seconds = QStringLiteral("Seconds");
inline const QString Kind = QStringLiteral("Kind");
}  // namespace Col
