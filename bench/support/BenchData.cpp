#include "BenchData.h"

#include <QDir>
#include <QFile>

#include <QDateTime>

#include "AnswerTable.h"
#include "BookPath.h"
#include "DataFolder.h"
#include "DirectFill.h"
#include "MaintenanceWord.h"
#include "Settings.h"
#include "TSession.h"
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

// The texts of question `id` (1 to kQuestionsPerResultBook) of the book
// with results `book`, as its file holds them and as its answers showed them.
struct ResultBookQuestion {
  QByteArray question, correct, mistake1, mistake2;
};

ResultBookQuestion resultBookQuestion(int book, int id) {
  return {QStringLiteral("%1の第%2問: 次のうち、正しいものはどれでしょうか。")
              .arg(BenchData::resultBookName(book))
              .arg(id)
              .toUtf8(),
          QStringLiteral("正答%1").arg(id).toUtf8(), QStringLiteral("誤答%1A").arg(id).toUtf8(),
          QStringLiteral("誤答%1B").arg(id).toUtf8()};
}

// The results and their answers, the same for Krecord.DB and Kanswer.DB.
// Result i is user 1 + i % users taking book i % books, 31 seconds after
// result i - 1, so that (UserID, BookName, EDate) names one result, as the
// program keeps it. Its quiz shows the questions from a different first one
// each time; each answer is right with a chance that grows with the user's
// ability and falls with the question's difficulty, otherwise one of the two
// wrong answers, so every figure of the analysis varies.
struct ResultPlan {
  int users = 0;
  int books = 0;
  static constexpr int kQuestions = BenchData::kQuestionsPerResultBook;

  int userId(int result) const { return 1 + result % users; }
  int book(int result) const { return result % books; }
  static QByteArray finishedAt(int result) {
    static const qint64 start =
        QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(start + qint64(result) * 31, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        .toUtf8();
  }
  // Question id answered at place `no` (1 to kQuestions) of the quiz.
  static int questionAt(int result, int no) { return 1 + (no - 1 + result) % kQuestions; }
  static quint64 mix(quint64 x) {  // splitmix64's finaliser
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }
  // 0 right, 1 the first wrong answer, 2 the second.
  int choice(int result, int questionId) const {
    const quint64 h = mix(quint64(result) * kQuestions + quint64(questionId));
    const double ability = 0.35 + 0.12 * (userId(result) % 5);
    const double chance = std::min(0.97, ability + 0.25 - 0.1 * (questionId % 5));
    if (double(h % 10000) / 10000 < chance) return 0;
    return 1 + int((h >> 20) % 2);
  }
  int button(int result, int questionId) const {
    return 1 + int((mix(quint64(result) * kQuestions + quint64(questionId)) >> 40) % 3);
  }
  double seconds(int result, int questionId) const {
    return 2 +
           double((mix(quint64(result) * kQuestions + quint64(questionId)) >> 8) % 10000) / 1000;
  }
  double rate(int result) const {
    int right = 0;
    for (int id = 1; id <= kQuestions; ++id) right += choice(result, id) == 0;
    return 100.0 * right / kQuestions;
  }
};

void bindUtf8(sqlite3_stmt* stmt, int index, const QByteArray& utf8) {
  sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

// The book of the first book with results, with the questions its answers
// showed, so that the analysis finds them in the book's current texts.
void makeResultBook(const QString& path, const QByteArray& password) {
  TableFile::create(path, Layouts::book(), password);
  DirectFill::fill(path,
                   "INSERT INTO data (QuestionID, Question, Correct, Mistake1, Mistake2) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)",
                   BenchData::kQuestionsPerResultBook, [](sqlite3_stmt* stmt, int i) {
                     const ResultBookQuestion q = resultBookQuestion(0, i + 1);
                     sqlite3_bind_int(stmt, 1, i + 1);
                     DirectFill::bindText(stmt, 2, QString::fromUtf8(q.question));
                     DirectFill::bindText(stmt, 3, QString::fromUtf8(q.correct));
                     DirectFill::bindText(stmt, 4, QString::fromUtf8(q.mistake1));
                     DirectFill::bindText(stmt, 5, QString::fromUtf8(q.mistake2));
                   });
}

// Kanswer.DB made as the program makes it when it stores its first answers,
// then every answer of every result written in one transaction.
void fillAnswers(const QString& folder, const QByteArray& password, const ResultPlan& plan,
                 int results) {
  TSession session;
  session.AddPassword(password);
  const QString path = AnswerTable::prepare(folder, session);
  // Texts made once per book and question, bound without copying.
  QList<QList<ResultBookQuestion>> texts(plan.books);
  QList<QByteArray> bookNames;
  for (int b = 0; b < plan.books; ++b) {
    bookNames << BenchData::resultBookName(b).toUtf8();
    for (int id = 1; id <= ResultPlan::kQuestions; ++id) texts[b] << resultBookQuestion(b, id);
  }
  int cachedResult = -1;
  QByteArray finishedAt;
  DirectFill::fill(
      path,
      "INSERT INTO data (UserID, BookName, EDate, QuestionNo, QuestionID, Question, Correct, "
      "Mistake1, Mistake2, Choice, Button, Seconds) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      results * ResultPlan::kQuestions, [&](sqlite3_stmt* stmt, int row) {
        const int result = row / ResultPlan::kQuestions;
        const int no = 1 + row % ResultPlan::kQuestions;
        if (result != cachedResult) {
          cachedResult = result;
          finishedAt = ResultPlan::finishedAt(result);
        }
        const int id = ResultPlan::questionAt(result, no);
        const ResultBookQuestion& q = texts[plan.book(result)][id - 1];
        sqlite3_bind_int(stmt, 1, plan.userId(result));
        bindUtf8(stmt, 2, bookNames[plan.book(result)]);
        bindUtf8(stmt, 3, finishedAt);
        sqlite3_bind_int(stmt, 4, no);
        sqlite3_bind_int(stmt, 5, id);
        bindUtf8(stmt, 6, q.question);
        bindUtf8(stmt, 7, q.correct);
        bindUtf8(stmt, 8, q.mistake1);
        bindUtf8(stmt, 9, q.mistake2);
        sqlite3_bind_int(stmt, 10, plan.choice(result, id));
        sqlite3_bind_int(stmt, 11, plan.button(result, id));
        sqlite3_bind_double(stmt, 12, plan.seconds(result, id));
      });
}

void makeDataFolder(const QString& folder, const QByteArray& password, int users, int books,
                    int results, const QString& largeBook, const QString& resultBook) {
  QDir().mkpath(folder);
  DataFolder::create(folder, password, sampleQuestions());
  DirectFill::fill(folder + QStringLiteral("/Kuser.DB"), "INSERT INTO data (UserName) VALUES (?1)",
                   users, [](sqlite3_stmt* stmt, int i) {
                     DirectFill::bindText(stmt, 1, QStringLiteral("利用者%1").arg(i + 1));
                   });
  const ResultPlan plan{users, books};
  QList<QByteArray> bookNames;
  for (int b = 0; b < books; ++b) bookNames << BenchData::resultBookName(b).toUtf8();
  DirectFill::fill(folder + QStringLiteral("/Krecord.DB"),
                   "INSERT INTO data (UserID, BookName, Rate, EDate) VALUES (?1, ?2, ?3, ?4)",
                   results, [&](sqlite3_stmt* stmt, int i) {
                     sqlite3_bind_int64(stmt, 1, plan.userId(i));
                     bindUtf8(stmt, 2, bookNames[plan.book(i)]);
                     sqlite3_bind_double(stmt, 3, plan.rate(i));
                     const QByteArray finishedAt = ResultPlan::finishedAt(i);
                     sqlite3_bind_text(stmt, 4, finishedAt.constData(), int(finishedAt.size()),
                                       SQLITE_TRANSIENT);
                   });
  fillAnswers(folder, password, plan, results);
  const QList<std::pair<QString, QString>> currentBooks{
      {QStringLiteral("korubera"), folder + QLatin1Char('/') + DataFiles::kSampleBook},
      {QStringLiteral("korubera-large"), largeBook},
      {QStringLiteral("korubera-analysis"), resultBook}};
  for (const auto& [program, book] : currentBooks) {
    Settings settings(BenchData::settingsFile(folder, program));
    settings.setWordHash(password);
    settings.setBookPath(book);
  }
}

}  // namespace

void BenchData::generate() const {
  const QByteArray password = MaintenanceWord::hash(word());
  QDir().mkpath(root_ + QStringLiteral("/books"));
  makeBook(largeBook(), kLargeQuestions, password);
  makeBook(smallBook(), kSmallQuestions, password);
  makeResultBook(firstResultBook(), password);
  makeDataFolder(dataFolder(), password, kUsers, kBooksWithResults, kResults, largeBook(),
                 firstResultBook());
  makeDataFolder(smallDataFolder(), password, kSmallUsers, kSmallBooksWithResults, kSmallResults,
                 largeBook(), firstResultBook());
}
