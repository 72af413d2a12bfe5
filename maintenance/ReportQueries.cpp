/*
 * Builds the SQL of the reports as lists of lines. bookList and userNames read one table each and
 * supply the choices; results and learnerResults join Krecord to Kuser on UserID, so a result
 * whose user is not in Kuser does not appear in them. These two each have a parameter that must be
 * set before the query is opened.
 */
#include "ReportQueries.h"

namespace ReportQueries {

QStringList bookList() {
  return {
      QStringLiteral("SELECT DISTINCT Krecord.BookName"),
      QStringLiteral("FROM \"Krecord.db\" Krecord"),
      QStringLiteral("ORDER BY"),
      QStringLiteral(" Krecord.BookName"),
  };
}

// Only the last line depends on `order`. ByRate sorts on the rate alone, so equal rates come in no
// promised order.
QStringList results(Order order) {
  return {
      QStringLiteral("SELECT Krecord.\"BookName\" , Kuser.\"UserName\" , "),
      QStringLiteral(" Krecord.\"Rate\" , Krecord.\"EDate\""),
      QStringLiteral("FROM \"Krecord.DB\" Krecord , \"Kuser.DB\" Kuser"),
      QStringLiteral("WHERE ( Kuser.UserID = Krecord.UserID )"),
      QStringLiteral(" And Krecord.\"BookName\" = :parBookName"),
      QStringLiteral("ORDER BY"),
      order == Order::ByRate ? QStringLiteral(" Krecord.\"Rate\" desc")
                             : QStringLiteral(" Kuser.\"UserName\" , Krecord.\"EDate\""),
  };
}

QStringList userNames() {
  return {
      QStringLiteral("SELECT Kuser.\"UserName\""),
      QStringLiteral("FROM \"Kuser.DB\" Kuser"),
      QStringLiteral("ORDER BY Kuser.\"UserName\""),
  };
}

// Users sharing the name would come back together, told apart by the UserID column.
QStringList learnerResults() {
  return {
      QStringLiteral("SELECT Krecord.\"UserID\" , Krecord.\"EDate\" , Krecord.\"BookName\" , "),
      QStringLiteral(" Krecord.\"Rate\""),
      QStringLiteral("FROM \"Krecord.DB\" Krecord , \"Kuser.DB\" Kuser"),
      QStringLiteral("WHERE ( Kuser.UserID = Krecord.UserID )"),
      QStringLiteral(" And Kuser.\"UserName\" = :parUserName"),
      QStringLiteral("ORDER BY Krecord.\"EDate\" , Krecord.\"BookName\""),
  };
}

}  // namespace ReportQueries
