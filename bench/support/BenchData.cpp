#include "BenchData.h"

#include <QDir>
#include <QFile>

#include "BookPath.h"
#include "DataFolder.h"
#include "DirectFill.h"
#include "MaintenanceWord.h"
#include "Settings.h"
#include "TableFile.h"
#include "TableLayout.h"

namespace {

QList<DataFolder::Question> sampleQuestions() {
  QList<DataFolder::Question> questions;
  for (int i = 1; i <= 5; ++i)
    questions.append({QStringLiteral("見本の問題 %1").arg(i), QStringLiteral("正解"),
                      QStringLiteral("誤り"), QStringLiteral("間違い"), QString()});
  return questions;
}

// Questions as long as real ones: a sentence, short answers and an
// explanation, all within their columns' capacities.
void makeBook(const QString& path, int questions, const QByteArray& password) {
  TableFile::create(path, Layouts::book(), password);
  DirectFill::fill(
      path,
      "INSERT INTO data (Question, Correct, Mistake1, Mistake2, CorrectAnswer) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      questions, [](sqlite3_stmt* stmt, int i) {
        using DirectFill::bindText;
        bindText(stmt, 1,
                 QStringLiteral("第%1問: 次のうち、日本で一番高い山はどれでしょうか。").arg(i + 1));
        bindText(stmt, 2, QStringLiteral("富士山%1").arg(i));
        bindText(stmt, 3, QStringLiteral("北岳%1").arg(i));
        bindText(stmt, 4, QStringLiteral("奥穂高岳%1").arg(i));
        bindText(stmt, 5,
                 i % 2 ? QStringLiteral("解説%1: 標高は3776メートルです。").arg(i) : QString());
      });
}

void makeDataFolder(const QString& folder, const QByteArray& password, int users, int books,
                    int results, const QString& largeBook) {
  QDir().mkpath(folder);
  DataFolder::create(folder, password, sampleQuestions());
  DirectFill::fill(folder + QStringLiteral("/Kuser.DB"), "INSERT INTO data (UserName) VALUES (?1)",
                   users, [](sqlite3_stmt* stmt, int i) {
                     DirectFill::bindText(stmt, 1, QStringLiteral("利用者%1").arg(i + 1));
                   });
  DirectFill::fill(folder + QStringLiteral("/Krecord.DB"),
                   "INSERT INTO data (UserID, BookName, Rate, EDate) VALUES (?1, ?2, ?3, ?4)",
                   results, [users, books](sqlite3_stmt* stmt, int i) {
                     sqlite3_bind_int64(stmt, 1, 1 + i % users);
                     DirectFill::bindText(stmt, 2, BenchData::resultBookName(i % books));
                     sqlite3_bind_double(stmt, 3, (i * 7919LL % 1001) / 10.0);
                     DirectFill::bindText(stmt, 4,
                                          QStringLiteral("2024-%1-%2T%3:00:00.000")
                                              .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                              .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                              .arg(i % 24, 2, 10, QLatin1Char('0')));
                   });
  for (const QString& program : {QStringLiteral("korubera"), QStringLiteral("korubera-large")}) {
    Settings settings(BenchData::settingsFile(folder, program));
    settings.setWordHash(password);
    settings.setBookPath(program == QLatin1String("korubera")
                             ? folder + QLatin1Char('/') + DataFiles::kSampleBook
                             : largeBook);
  }
}

}  // namespace

void BenchData::generate() const {
  const QByteArray password = MaintenanceWord::hash(word());
  QDir().mkpath(root_ + QStringLiteral("/books"));
  makeBook(largeBook(), kLargeQuestions, password);
  makeBook(smallBook(), kSmallQuestions, password);
  makeDataFolder(dataFolder(), password, kUsers, kBooksWithResults, kResults, largeBook());
  makeDataFolder(smallDataFolder(), password, kSmallUsers, kSmallBooksWithResults, kSmallResults,
                 largeBook());
}
