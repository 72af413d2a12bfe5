#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTemporaryDir>

struct TestQuestion {
  QString question;
  QString correct;
  QString mistake1;
  QString mistake2;
  QString explanation;  // CorrectAnswer
};

// A fresh data folder in a temporary directory: Krecord.DB, Kuser.DB, the
// protected template TableDef.DB and a settings file holding the test
// maintenance word's hash. Books are added on demand.
class TestDataFolder {
 public:
  TestDataFolder();

  // The maintenance word of every test folder, and its hash (the password of
  // the protected tables), computed once per test program.
  static QString word();
  static const QByteArray& wordHash();

  // The folder with a trailing separator, as the program's ExeFolder.
  QString exeFolder() const;
  QString settingsFile() const;
  QString path(const QString& fileName) const;

  // Creates a protected book with `questions` (their QuestionIDs are 1..n)
  // and returns its full path. `fileName` is relative to the folder (it may
  // name a subfolder, which is created).
  QString addBook(const QString& fileName, const QList<TestQuestion>& questions);

  // Stores a result row (UserID, BookName, Rate, EDate) and a user row.
  void addResult(qint64 userId, const QString& bookName, double rate, const QDateTime& when);
  qint64 addUser(const QString& name);

  // Rows of a table file in the folder, read straight from the file.
  int rowCount(const QString& fileName) const;

  bool isValid() const { return dir_.isValid(); }

 private:
  QTemporaryDir dir_;
};

// A few ready-made questions.
QList<TestQuestion> sampleQuestions(int count);
