#include <gtest/gtest.h>
#include <sqlite3.h>

#include "RecordStatistics.h"
#include "ReportLists.h"
#include "TSession.h"
#include "TestDataFolder.h"

// The results table's planner statistics: written when they are missing or
// out of date, accepted by every opening of the table, and what turns the
// reports' book list into one index seek per book.
namespace {

class RecordStatisticsTest : public ::testing::Test {
 protected:
  QString records() const { return folder.path(QStringLiteral("Krecord.DB")); }

  // `count` results spread over `books` books, written straight through
  // SQLite in one transaction (posting them one by one would take minutes).
  void addResults(int count, int books) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(records().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES (1, ?1, 50.0, '2024-05-01T10:00:00.000')", -1,
                       &insert, nullptr);
    for (int i = 0; i < count; ++i) {
      const QByteArray book = QStringLiteral("本%1").arg(i % books, 2, 10, QChar(u'0')).toUtf8();
      sqlite3_bind_text(insert, 1, book.constData(), int(book.size()), SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // The plan of the reports' book list as the store runs it (the file
  // attached read-only under a view of its file name) uses a skip-ahead seek.
  bool bookListSkipsAhead() {
    sqlite3* db = nullptr;
    const QByteArray attach =
        QStringLiteral(
            "ATTACH 'file:%1?mode=ro' AS t1; CREATE TEMP VIEW \"Krecord.db\" AS "
            "SELECT * FROM t1.data;")
            .arg(records())
            .toUtf8();
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt* explain = nullptr;
    sqlite3_prepare_v2(db,
                       "EXPLAIN SELECT DISTINCT Krecord.BookName FROM \"Krecord.db\" Krecord "
                       "ORDER BY Krecord.BookName",
                       -1, &explain, nullptr);
    bool seeks = false;
    while (sqlite3_step(explain) == SQLITE_ROW)
      seeks |= QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(explain, 1))) ==
               QLatin1String("SeekGT");
    sqlite3_finalize(explain);
    sqlite3_close(db);
    return seeks;
  }

  TestDataFolder folder;
  TSession session;
};

TEST_F(RecordStatisticsTest, FewResultsGetNone) {
  addResults(int(RecordStatistics::kMinResults) - 1, 3);
  EXPECT_FALSE(RecordStatistics::refreshIfStale(records(), session));
  EXPECT_FALSE(bookListSkipsAhead());
}

TEST_F(RecordStatisticsTest, WrittenOnceThenAgainWhenTheResultsHaveDoubled) {
  addResults(3000, 3);
  EXPECT_FALSE(bookListSkipsAhead()) << "without statistics every index entry is read";
  EXPECT_TRUE(RecordStatistics::refreshIfStale(records(), session));
  EXPECT_TRUE(bookListSkipsAhead());
  EXPECT_FALSE(RecordStatistics::refreshIfStale(records(), session)) << "still current";
  addResults(2000, 3);
  EXPECT_FALSE(RecordStatistics::refreshIfStale(records(), session)) << "not yet doubled";
  addResults(2000, 3);
  EXPECT_TRUE(RecordStatistics::refreshIfStale(records(), session));
}

TEST_F(RecordStatisticsTest, TheBookListWritesThemAndReadsTheFileWithThemAsBefore) {
  addResults(3000, 3);
  const QStringList names = readBookNamesWithResults(session, folder.path(QString()));
  EXPECT_EQ(names,
            (QStringList{QStringLiteral("本00"), QStringLiteral("本01"), QStringLiteral("本02")}));
  EXPECT_TRUE(bookListSkipsAhead());
  // The statistics tables pass every check of an opening of the table.
  EXPECT_EQ(folder.rowCount(QStringLiteral("Krecord.DB")), 3000);
  EXPECT_EQ(readBookNamesWithResults(session, folder.path(QString())), names);
}

}  // namespace
