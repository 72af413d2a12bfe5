#pragma once

#include <QString>
#include <QStringList>

// The SQL texts of the two result reports, line by line. Table names are the
// data folder's file names in double quotes; the chosen book is the bound
// parameter kBookNameParam, never part of the text.
namespace ReportQueries {

enum class Order {
  ByRate,         // best rate first
  ByUserAndDate,  // each user's results together, oldest first
};

inline const QString kBookNameParam = QStringLiteral("parBookName");

// Every book name that has results, each once, ascending.
QStringList bookList();

// The results of the book named by the parameter, joined with their users'
// names: BookName, UserName, Rate, EDate.
QStringList results(Order order);

// A learner's history: every user name, ascending; and the results of the
// user named by the parameter kUserNameParam, oldest first: UserID, EDate,
// BookName, Rate.
inline const QString kUserNameParam = QStringLiteral("parUserName");
QStringList userNames();
QStringList learnerResults();

}  // namespace ReportQueries
