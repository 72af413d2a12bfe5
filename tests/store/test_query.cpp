// Local SQL over the table files of a folder: the two report queries as the
// reports write them, parameters, paging and refused files.

#include <sys/stat.h>

#include <QDateTime>
#include <QFileInfo>
#include <functional>
#include <stdexcept>

#include "TQuery.h"
#include "test_table_fixture.h"

namespace {

// The list holds one query in pieces. It names Krecord.db while SetUp creates Krecord.DB, so these
// tests also rely on table files being found without regard to case.
const QStringList kBookList{QStringLiteral("SELECT DISTINCT Krecord.BookName"),
                            QStringLiteral("FROM \"Krecord.db\" Krecord"),
                            QStringLiteral("ORDER BY"), QStringLiteral(" Krecord.BookName")};

// Both report queries share everything but their sort order. Tests read the cells by position: 0
// book, 1 user, 2 rate, 3 date, so changing the selected columns shifts every index below.
QStringList resultQuery(const QString& orderBy) {
  return {QStringLiteral("SELECT Krecord.\"BookName\" , Kuser.\"UserName\" , "),
          QStringLiteral(" Krecord.\"Rate\" , Krecord.\"EDate\""),
          QStringLiteral("FROM \"Krecord.DB\" Krecord , \"Kuser.DB\" Kuser"),
          QStringLiteral("WHERE ( Kuser.UserID = Krecord.UserID )"),
          QStringLiteral(" And Krecord.\"BookName\" = :parBookName"),
          QStringLiteral("ORDER BY"),
          orderBy};
}
// Rate alone decides the order, so equal rates would come in no fixed order. The four 歴史 results
// have different rates (95.5, 80, 70, 60) to keep the expected list certain.
const QStringList kRanking = resultQuery(QStringLiteral(" Krecord.\"Rate\" desc"));
// The date settles the order between results of the same user, as with the two of 佐藤.
const QStringList kPerUser = resultQuery(QStringLiteral(" Kuser.\"UserName\" , Krecord.\"EDate\""));

const QString kHistory = QStringLiteral("歴史");

class QueryTest : public StoreFolder {
 protected:
  // The users are given no UserID, yet the results refer to them by number: the tests count on 佐藤,
  // 鈴木 and 田中 becoming 1, 2 and 3 in the order listed.
  void SetUp() override {
    createTable(QStringLiteral("Kuser.DB"), Layouts::user(),
                {{{Col::UserName, QStringLiteral("佐藤")}},
                 {{Col::UserName, QStringLiteral("鈴木")}},
                 {{Col::UserName, QStringLiteral("田中")}}});
    auto result = [](int user, const QString& book, double rate, int day, int hour) {
      return QVariantMap{{Col::UserID, user},
                         {Col::BookName, book},
                         {Col::Rate, rate},
                         {Col::EDate, QDateTime(QDate(2024, 5, day), QTime(hour, 0))}};
    };
    // Stored out of order on purpose: 佐藤's 10:00 result comes before the 9:00 one, so a query that
    // ignored its ORDER BY would fail. The last book name has 13 double-byte characters, 26 bytes,
    // and is stored as its first 10.
    createTable(QStringLiteral("Krecord.DB"), Layouts::record(),
                {result(1, kHistory, 80.0, 1, 10), result(2, kHistory, 95.5, 2, 11),
                 result(3, kHistory, 60.0, 3, 12), result(1, kHistory, 70.0, 1, 9),
                 result(2, QStringLiteral("地理"), 50.0, 4, 8),
                 result(1, QStringLiteral("あいうえおかきくけこさしす"), 40.0, 5, 8)});
    query.DatabaseName = dir.path();
  }

  // Closes whatever an earlier call left open before replacing the text, and leaves the new query
  // open. Parameters are not touched, so a value set beforehand applies. The limit of 1000 is far
  // above the rows stored here, so one fetch brings them all.
  QList<QList<QVariant>> all(const QStringList& sql) {
    query.Close();
    query.SQL = sql;
    query.Open();
    return query.fetch(1000);
  }

  TQuery query{session};
};

// Joins the leading cells of each row as text, so 80.0 shows as "80" and the type of a cell has to
// be checked separately. No row may have fewer than `columns` cells.
QStringList firstColumns(const QList<QList<QVariant>>& rows, int columns) {
  QStringList out;
  for (const auto& row : rows) {
    QStringList cells;
    for (int i = 0; i < columns; ++i) cells << row[i].toString();
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

TEST_F(QueryTest, BookListNamesEveryBookOnceInOrder) {
  const auto rows = all(kBookList);
  EXPECT_EQ(query.columnNames(), QStringList{Col::BookName});
  // Names are stored cut to 20 bytes, and listed as stored.
  EXPECT_EQ(firstColumns(rows, 1), QStringList({QStringLiteral("あいうえおかきくけこ"),
                                                QStringLiteral("地理"), kHistory}));
}

TEST_F(QueryTest, RankingAndPerUserQueriesRunAsTheyStand) {
  // Set before the query has any text, so values must be held by name, apart from the SQL.
  query.setParamText(QStringLiteral("parBookName"), kHistory);
  auto rows = all(kRanking);
  EXPECT_EQ(query.columnNames(),
            QStringList({Col::BookName, Col::UserName, Col::Rate, Col::EDate}));
  EXPECT_EQ(firstColumns(rows, 3),
            QStringList({"歴史|鈴木|95.5", "歴史|佐藤|80", "歴史|佐藤|70", "歴史|田中|60"}));
  ASSERT_EQ(rows.size(), 4);
  // The text comparison above would also pass for a rate delivered as a string.
  EXPECT_EQ(rows[1][2].typeId(), QMetaType::Double);
  // Dates arrive as ISO text with milliseconds, a form whose text order is also its time order.
  EXPECT_EQ(rows[0][3].toString(), QStringLiteral("2024-05-02T11:00:00.000"));

  rows = all(kPerUser);
  QStringList users;
  for (const auto& row : rows) users << row[1].toString() + QLatin1Char(' ') + row[3].toString();
  // 田中 comes before 鈴木 although it is read after it: names sort by their characters, not by their
  // reading.
  EXPECT_EQ(users, QStringList({"佐藤 2024-05-01T09:00:00.000", "佐藤 2024-05-01T10:00:00.000",
                                "田中 2024-05-03T12:00:00.000", "鈴木 2024-05-02T11:00:00.000"}));

  // The name with its leading colon means the same parameter. The value is the cut name, as
  // stored; the full 13 characters would match nothing.
  query.setParamText(QStringLiteral(":parBookName"), QStringLiteral("あいうえおかきくけこ"));
  EXPECT_EQ(all(kRanking).size(), 1);
}

TEST_F(QueryTest, ParameterIsNullUntilSetKeptAcrossReopeningAndNeverPartOfTheText) {
  EXPECT_TRUE(all(kRanking).isEmpty()) << "a null book name matches no row";
  EXPECT_TRUE(query.atEnd());

  query.setParamText(QStringLiteral("parBookName"), kHistory);
  EXPECT_EQ(all(kRanking).size(), 4);
  EXPECT_EQ(all(kRanking).size(), 4) << "kept across Close and Open";

  // Pasted into the text, the quote would end the literal and the OR would let other rows through.
  // Bound as a value, it is one long book name that no record has.
  query.setParamText(QStringLiteral("parBookName"), QStringLiteral("歴史' OR '1'='1"));
  EXPECT_TRUE(all(kRanking).isEmpty());
  query.clearParam(QStringLiteral("parBookName"));
  EXPECT_TRUE(all(kRanking).isEmpty());
}

TEST_F(QueryTest, RowsArriveInPages) {
  query.setParamText(QStringLiteral("parBookName"), kHistory);
  query.SQL = kRanking;
  query.Open();
  EXPECT_TRUE(query.Active());
  EXPECT_FALSE(query.atEnd());
  // Four rows in pages of three: the first page is full, the second holds the one left, and a
  // fetch past the end gives an empty list, not an error.
  EXPECT_EQ(query.fetch(3).size(), 3);
  EXPECT_FALSE(query.atEnd());
  EXPECT_EQ(query.fetch(3).size(), 1);
  EXPECT_TRUE(query.atEnd());
  EXPECT_TRUE(query.fetch(3).isEmpty());

  // Once every row is read the files are free for writers again.
  TTable writer(database);
  writer.TableName = QStringLiteral("Krecord.DB");
  writer.Open();
  writer.Insert();
  writer.SetField(Col::BookName, kHistory);
  writer.Post();
  query.Close();
  EXPECT_FALSE(query.Active());
}

TEST_F(QueryTest, AnOpenQueryHoldsNoLockAndKeepsTheRowsItOpenedWith) {
  query.setParamText(QStringLiteral("parBookName"), kHistory);
  query.SQL = kPerUser;
  query.Open();
  // The rest of the test means something only while rows are still unread, hence the assertions
  // here. This row is 佐藤's 9:00 result with rate 70.
  ASSERT_EQ(query.fetch(1).size(), 1);
  ASSERT_FALSE(query.atEnd());

  // Another writer, partway through the rows: a result and a changed user.
  // Neither may wait for the query (nor fail after the busy timeout).
  RawDb other(path(QStringLiteral("Krecord.DB")));
  // With no timeout SQLite reports a lock at once instead of waiting, so a lock held by the query
  // would make the insert fail rather than merely delay it.
  other.exec("PRAGMA busy_timeout=0");
  other.exec(
      "INSERT INTO data (UserID, BookName, Rate, EDate) "
      "VALUES (3, '歴史', 10, '2024-05-09T10:00:00.000')");
  RawDb users(path(QStringLiteral("Kuser.DB")));
  users.exec("PRAGMA busy_timeout=0");
  users.exec("UPDATE data SET UserName = '山本' WHERE UserID = 3");

  QStringList rest;
  for (const auto& row : query.fetch(10)) rest << row[1].toString() + ' ' + row[2].toString();
  // Still the old name 田中, and no row with rate 10, though both files changed before these rows
  // were fetched.
  EXPECT_EQ(rest, QStringList({"佐藤 80", "田中 60", "鈴木 95.5"}));
  EXPECT_TRUE(query.atEnd());

  query.Close();
  query.Open();
  EXPECT_EQ(query.fetch(10).size(), 5) << "a new opening sees the new result";
}

// Rows handed over one by one as SQLite reads them are the rows an opening
// gives; the files are let go of when the read returns, also when the
// callback ends it by throwing.
TEST_F(QueryTest, RowsHandedOverAsTheyAreReadEqualTheOpenedRowsAndLockNothingAfterwards) {
  query.setParamText(QStringLiteral("parBookName"), kHistory);
  const QList<QList<QVariant>> opened = all(kPerUser);
  query.Close();
  QList<QList<QVariant>> handed;
  // Needs no Open: it runs the text and parameter left from the closed query, and the query stays
  // inactive afterwards.
  query.forEachRow([&](const QList<QVariant>& row) { handed << row; });
  EXPECT_EQ(handed, opened);
  // Checked apart from the equality above, since variants of different numeric types can compare
  // equal.
  EXPECT_EQ(handed[0][2].typeId(), QMetaType::Double);
  EXPECT_FALSE(query.Active());

  // The callback's exception must reach the caller with its own type. The insert that follows,
  // again with no timeout, shows that the interrupted read let go of the file.
  EXPECT_THROW(query.forEachRow([](const QList<QVariant>&) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  RawDb other(path(QStringLiteral("Krecord.DB")));
  other.exec("PRAGMA busy_timeout=0");
  other.exec(
      "INSERT INTO data (UserID, BookName, Rate, EDate) "
      "VALUES (3, '歴史', 10, '2024-05-09T10:00:00.000')");
  handed.clear();
  query.forEachRow([&](const QList<QVariant>& row) { handed << row; });
  EXPECT_EQ(handed.size(), opened.size() + 1);
}

TEST_F(QueryTest, QueriesNeverWriteToTheirFiles) {
  const QByteArray records = fileBytes(path(QStringLiteral("Krecord.DB")));
  const QByteArray users = fileBytes(path(QStringLiteral("Kuser.DB")));
  query.setParamText(QStringLiteral("parBookName"), kHistory);
  all(kRanking);
  all(kBookList);
  query.Close();
  // Compared after Close, so that anything written while closing would count too.
  EXPECT_EQ(fileBytes(path(QStringLiteral("Krecord.DB"))), records);
  EXPECT_EQ(fileBytes(path(QStringLiteral("Kuser.DB"))), users);
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Krecord.DB-journal"))));
}

TEST_F(QueryTest, RefusedFilesAndBadTextAreErrorsNamingTheirFile) {
  // The cases share one folder and the damage stays, so their order matters. After the trigger is
  // put in Kuser.DB, the view case reads only Krecord.DB; the fifo case then reads only Kuser.DB.
  // A case that needs sound tables belongs before the trigger.
  const struct {
    const char* name;
    QString file;                                    // spoilt before the query, when not empty
    std::function<void(const QString& path)> spoil;  // what is done to it
    QStringList sql;
    // An error in the text itself belongs to no single file, so the first two cases expect the
    // folder instead.
    QString named;  // expected in the message
    StoreCause cause;
  } cases[] = {
      {"unknown column",
       {},
       {},
       {QStringLiteral("SELECT Krecord.Score FROM \"Krecord.DB\" Krecord")},
       dir.path(),
       StoreCause::Engine},
      {"missing table",
       {},
       {},
       {QStringLiteral("SELECT * FROM \"Kresult.DB\"")},
       dir.path(),
       StoreCause::Engine},
      // A trigger never runs in a query, but a file holding one is no table
      // of ours, whoever opens it.
      {"planted trigger", QStringLiteral("Kuser.DB"),
       [](const QString& path) {
         RawDb(path).exec("CREATE TRIGGER wipe AFTER UPDATE ON data BEGIN DELETE FROM data; END");
       },
       kPerUser, path(QStringLiteral("Kuser.DB")), StoreCause::UnexpectedSchema},
      {"planted view", QStringLiteral("Krecord.DB"),
       [](const QString& path) {
         RawDb(path).exec("CREATE VIEW everything AS SELECT * FROM data");
       },
       kBookList, path(QStringLiteral("Krecord.DB")), StoreCause::UnexpectedSchema},
      {"fifo",
       QStringLiteral("Kuser.DB"),
       [](const QString& path) {
         // mkfifo fails when the name is already taken.
         QFile::remove(path);
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
       },
       {QStringLiteral("SELECT UserName FROM \"Kuser.DB\"")},
       path(QStringLiteral("Kuser.DB")),
       StoreCause::NotRegularFile},
      // Last: it spoils Krecord.DB.
      {"not a table", QStringLiteral("Krecord.DB"),
       [](const QString& path) { writeBytes(path, "not a table at all"); }, kBookList,
       path(QStringLiteral("Krecord.DB")), StoreCause::NotATable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray before;
    // The cases without a file also have an empty `spoil`, and calling an empty std::function
    // throws.
    if (!c.file.isEmpty()) {
      c.spoil(path(c.file));
      // A fifo is not read here, as reading would block with no writer at the other end. `before`
      // then stays empty and the comparison at the end is skipped.
      if (QFileInfo(path(c.file)).isFile()) before = fileBytes(path(c.file));
    }
    query.Close();
    query.SQL = c.sql;
    // Checking without running the text refuses the same way.
    const CaughtError checked = storeErrorOf([&] { query.Check(); });
    EXPECT_TRUE(checked.message.contains(c.named)) << checked.message.toStdString();
    EXPECT_EQ(checked.cause, c.cause) << checked.message.toStdString();
    const CaughtError error = storeErrorOf([&] { query.Open(); });
    EXPECT_TRUE(error.message.contains(c.named)) << error.message.toStdString();
    EXPECT_EQ(error.cause, c.cause) << error.message.toStdString();
    EXPECT_FALSE(query.Active());
    if (!before.isEmpty()) {
      EXPECT_EQ(fileBytes(path(c.file)), before);
    }
  }
}

TEST_F(QueryTest, ProtectedTablesNeedARegisteredPassword) {
  createBook(QStringLiteral("Book.kqb"), 3);
  // The name is in capitals while the file is Book.kqb; the error further down gives the spelling
  // on disk.
  query.SQL = QStringList{QStringLiteral("SELECT count(*) FROM \"BOOK.KQB\"")};
  query.Open();
  // value(0) gives a default on an empty list, so a missing row shows as a count of 0 instead of a
  // crash.
  EXPECT_EQ(query.fetch(1).value(0).value(0).toInt(), 3);
  query.Close();

  // A session of its own, with no password registered, opening the same file that the fixture's
  // session has just read.
  TSession stranger;
  TQuery other(stranger);
  other.DatabaseName = dir.path();
  other.SQL = query.SQL;
  const CaughtError error = storeErrorOf([&] { other.Open(); });
  EXPECT_EQ(error.file, path(QStringLiteral("Book.kqb")));
  EXPECT_EQ(error.cause, StoreCause::NoPassword) << error.message.toStdString();
  EXPECT_EQ(storeErrorOf([&] { other.Check(); }).cause, StoreCause::NoPassword);
  query.Check();
  EXPECT_FALSE(query.Active()) << "a check opens nothing";
}

}  // namespace
