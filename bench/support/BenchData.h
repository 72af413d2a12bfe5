#pragma once

#include <QString>

// Where the benchmark data lives under one root folder (a temporary folder
// made by bench/run.sh, never in the repository), and how big it is.
//
//   data/         data folder: 1,000,000 results of 100 books by 1,000 users,
//                 each with the answers to its book's 20 questions in
//                 Kanswer.DB (20,000,000 answers), the template, the sample
//                 book, korubera.ini (the sample book current),
//                 korubera-large.ini (the large book current) and
//                 korubera-analysis.ini (the first book with results current)
//   small-data/   the same with 100 results of 10 books by 10 users
//   books/        large.kqb (100,000 questions), small.kqb (10 questions) and
//                 問題集00.kqb (the 20 questions the answers of the first
//                 book with results were given to)
class BenchData {
 public:
  static constexpr int kLargeQuestions = 100000;
  static constexpr int kSmallQuestions = 10;
  static constexpr int kResults = 1000000;
  static constexpr int kBooksWithResults = 100;
  static constexpr int kUsers = 1000;
  static constexpr int kSmallResults = 100;
  static constexpr int kSmallBooksWithResults = 10;
  static constexpr int kSmallUsers = 10;
  // Questions of each book with results; every result has an answer to each.
  static constexpr int kQuestionsPerResultBook = 20;

  explicit BenchData(QString root) : root_(std::move(root)) {}

  QString dataFolder() const { return root_ + QStringLiteral("/data"); }
  QString smallDataFolder() const { return root_ + QStringLiteral("/small-data"); }
  QString largeBook() const { return root_ + QStringLiteral("/books/large.kqb"); }
  QString smallBook() const { return root_ + QStringLiteral("/books/small.kqb"); }
  // The file of the first book with results (resultBookName(0)).
  QString firstResultBook() const {
    return root_ + QStringLiteral("/books/") + resultBookName(0) + QStringLiteral(".kqb");
  }
  // The settings file a program named `programName` in `folder` reads.
  static QString settingsFile(const QString& folder, const QString& programName) {
    return folder + QLatin1Char('/') + programName + QStringLiteral(".ini");
  }

  // Name of the i-th book that has results; "問題集00" sorts first, so it is
  // the book a report shows when it opens.
  static QString resultBookName(int i) {
    return QStringLiteral("問題集%1").arg(i, 2, 10, QLatin1Char('0'));
  }

  // The maintenance word the data is made with; only its hash is stored.
  static QString word() { return QStringLiteral("bench-word"); }

  // Makes everything above. Takes a few minutes, most of it the answers.
  void generate() const;

 private:
  QString root_;
};
