#pragma once

// Small table files made by code in a fresh temporary folder, shared by the
// table, table file and query tests.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>

#include "../base/BaseHelpers.h"
#include "QStringPrinter.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"

inline const QByteArray kPassword = QByteArrayLiteral("registered-password");

// Runs SQL straight on a file, as another program would.
class RawDb {
 public:
  explicit RawDb(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
  // The first column of the first row, as text.
  QString text(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return result;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A fresh folder with a session that knows kPassword and a folder connection
// to it.
class StoreFolder : public ::testing::Test {
 protected:
  StoreFolder() {
    session.AddPassword(kPassword);
    database.setPath(dir.path());
  }

  QString path(const QString& fileName) const { return dir.filePath(fileName); }

  // Creates `fileName` with `layout` and stores `rows` (values by column
  // name; auto-increment columns are assigned by the store).
  void createTable(const QString& fileName, const TableLayout& layout,
                   const QList<QVariantMap>& rows = {}) {
    TableFile::create(path(fileName), layout, layout.isProtected ? kPassword : QByteArray());
    if (rows.isEmpty()) return;
    TTable table(database);
    table.TableName = fileName;
    table.Open();
    for (const QVariantMap& row : rows) {
      table.Insert();
      for (auto it = row.cbegin(); it != row.cend(); ++it) table.SetField(it.key(), it.value());
      table.Post();
    }
  }

  // A book of `count` questions "Q1".."Qn".
  void createBook(const QString& fileName, int count) {
    QList<QVariantMap> rows;
    for (int i = 1; i <= count; ++i)
      rows << QVariantMap{{Col::Question, QStringLiteral("Q%1").arg(i)},
                          {Col::Correct, QStringLiteral("C%1").arg(i)},
                          {Col::Mistake1, QStringLiteral("M%1").arg(i)},
                          {Col::Mistake2, QStringLiteral("N%1").arg(i)},
                          {Col::CorrectAnswer, QStringLiteral("A%1").arg(i)}};
    createTable(fileName, Layouts::book(), rows);
  }

  QTemporaryDir dir;
  TSession session;
  TDatabase database{session};
};
